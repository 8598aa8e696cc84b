import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";

// The fonts ship inside the program: the web view must never reach out to a font host. They are
// taken from their npm packages at build time and written under stable names in /fonts/, which
// the style sheet names directly.
const require = createRequire(import.meta.url);

export const BUNDLED_FONTS: Record<string, string> = {
  "fonts/manrope-latin.woff2": "@fontsource-variable/manrope/files/manrope-latin-wght-normal.woff2",
  "fonts/manrope-latin-ext.woff2":
    "@fontsource-variable/manrope/files/manrope-latin-ext-wght-normal.woff2",
  "fonts/material-icons.woff2": "material-icons/iconfont/material-icons.woff2",
};

function readFont(fileName: string): Buffer {
  const source = BUNDLED_FONTS[fileName];
  if (!source) throw new Error(`Unknown bundled font ${fileName}`);
  return readFileSync(require.resolve(source));
}

export function bundledFonts(): Plugin {
  return {
    name: "tessavaron-bundled-fonts",
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const fileName = (request.url ?? "").split("?")[0]?.replace(/^\//, "") ?? "";
        if (!(fileName in BUNDLED_FONTS)) return next();
        response.setHeader("Content-Type", "font/woff2");
        response.end(readFont(fileName));
      });
    },
    generateBundle() {
      for (const fileName of Object.keys(BUNDLED_FONTS)) {
        this.emitFile({ type: "asset", fileName, source: readFont(fileName) });
      }
    },
  };
}

import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

// The fonts ship inside the program: the web view must never reach out to a font host. They come
// from their npm packages and are copied under stable names into public/fonts/ (git-ignored)
// before Vite starts, so that the style sheet can name them and the build copies them to dist.
const require = createRequire(import.meta.url);

export const BUNDLED_FONTS: Record<string, string> = {
  "fonts/manrope-latin.woff2": "@fontsource-variable/manrope/files/manrope-latin-wght-normal.woff2",
  "fonts/manrope-latin-ext.woff2":
    "@fontsource-variable/manrope/files/manrope-latin-ext-wght-normal.woff2",
  "fonts/material-icons.woff2": "material-icons/iconfont/material-icons.woff2",
};

function sameBytes(a: string, b: string): boolean {
  return existsSync(b) && readFileSync(a).equals(readFileSync(b));
}

export function copyBundledFonts(publicDir: string): void {
  for (const [fileName, source] of Object.entries(BUNDLED_FONTS)) {
    const from = require.resolve(source);
    const to = join(publicDir, fileName);
    if (sameBytes(from, to)) continue;
    mkdirSync(dirname(to), { recursive: true });
    copyFileSync(from, to);
  }
}

export function bundledFonts(): Plugin {
  return {
    name: "tessavaron-bundled-fonts",
    configResolved(config) {
      if (config.publicDir) copyBundledFonts(config.publicDir);
    },
  };
}

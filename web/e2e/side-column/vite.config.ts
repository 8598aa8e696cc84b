// Builds the side-column page into SIDE_COLUMN_OUT with the front-end's own settings.
import { fileURLToPath } from "node:url";
import { mergeConfig } from "vite";
import base from "../../vite.config.ts";

const here = fileURLToPath(new URL(".", import.meta.url));

export default mergeConfig(base, {
  root: here,
  base: "./",
  logLevel: "warn",
  build: {
    outDir:
      process.env.SIDE_COLUMN_OUT ?? fileURLToPath(new URL("../out/side-column", import.meta.url)),
    emptyOutDir: true,
    rollupOptions: { input: fileURLToPath(new URL("./index.html", import.meta.url)) },
  },
});

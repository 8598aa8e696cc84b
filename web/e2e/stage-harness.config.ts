// Builds a page that shows the slide stage alone, for the browser tests and the latency
// benchmark: `vite build --config e2e/stage-harness.config.ts` (output in e2e/out/, ignored).
import { mergeConfig } from "vite";
import base from "../vite.config.ts";

export default mergeConfig(base, {
  build: {
    outDir: "e2e/out/stage-harness",
    emptyOutDir: true,
    rollupOptions: { input: "e2e/stage-harness.html" },
  },
});

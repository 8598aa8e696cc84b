import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { bundledFonts } from "./tools/bundled-fonts.ts";

export default defineConfig({
  plugins: [react(), tailwindcss(), bundledFonts()],
  resolve: {
    alias: {
      "@": fileURLToPath(new URL("./src", import.meta.url)),
      // The publisher's addresses live beside the native configuration, shared by both sides.
      "@config": fileURLToPath(new URL("../config", import.meta.url)),
    },
  },
  build: {
    // The shell embeds every file of dist; one style sheet and few scripts keep that list short
    // (the presenter's screen is a chunk of its own, which the library does not load).
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  server: {
    host: "127.0.0.1",
    port: 1430,
    strictPort: true,
    fs: { allow: [".", "../config/publisher.json"] },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    css: false,
    restoreMocks: true,
    // Screens that mount the whole presenter (editor, recorder, stage) take a few seconds each
    // when every core is busy; the default five would fail them for the machine's load alone.
    testTimeout: 20000,
  },
});

// Lint rules for the front-end: the recommended JavaScript and TypeScript sets and React's
// hooks rules, which catch effects that read stale values or hooks called conditionally. Import
// rules keep the layers apart: only the framework facade (`src/lib/native.ts`) sees the transport,
// and the UI kit knows neither the store nor the native side.
//
// The server's viewer script is linted from the repository root by `npm run lint:viewer`, since
// ESLint takes no file outside the folder it runs in.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const TRANSPORT = {
  group: ["@/lib/transport", "**/lib/transport", "./transport"],
  message: "Reach the native side through `@/lib/commands` or the facade `@/lib/native`.",
};

export default tseslint.config(
  { ignores: ["dist", "node_modules", "e2e/out"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      "no-restricted-imports": ["error", { patterns: [TRANSPORT] }],
    },
  },
  {
    // The facade is the transport's one user; the transport's own tests and the test fakes
    // stand in for the shell around it.
    files: ["src/lib/native.ts", "src/lib/transport.test.ts", "src/test/**"],
    rules: { "no-restricted-imports": "off" },
  },
  {
    files: ["src/components/ui/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            TRANSPORT,
            {
              group: ["@/store/*", "**/store/*", "**/lib/native", "**/lib/commands", "@/screens/*"],
              message: "The UI kit draws what its props say; screens bring the state and commands.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["e2e/**/*.{js,mjs}", "*.config.{js,ts}"],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Served inside every deck page as a classic script, so it sees only the browser's globals.
    files: ["src/server/viewer_script.js"],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 5, sourceType: "script", globals: globals.browser },
    // ES5 has no catch without a binding, so an unused one is no finding.
    rules: { "no-unused-vars": ["error", { caughtErrors: "none" }] },
  },
);

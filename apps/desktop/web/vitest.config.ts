import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const defines = {
  __API_ORIGIN__: JSON.stringify("http://127.0.0.1:1"),
  __GATEWAY_ORIGIN__: JSON.stringify("http://127.0.0.1:1"),
  __EDITOR_ORIGIN__: JSON.stringify("http://127.0.0.1:1"),
};

// Property runs take seconds on a loaded machine: no test is timed by vitest's
// 5 s default.
export default defineConfig({
  plugins: [react()],
  define: defines,
  test: {
    projects: [
      { define: defines, test: { name: "unit", include: ["test/unit/**/*.test.ts"], environment: "node", testTimeout: 60000 } },
      {
        plugins: [react()],
        define: defines,
        test: { name: "dom", include: ["test/dom/**/*.test.tsx"], environment: "happy-dom", testTimeout: 60000, setupFiles: ["test/dom/setup.ts"] },
      },
      {
        define: defines,
        test: {
          name: "integration",
          include: ["test/integration/**/*.test.ts"],
          environment: "node",
          globalSetup: ["test/integration/global-setup.ts"],
          testTimeout: 30000,
        },
      },
    ],
  },
});

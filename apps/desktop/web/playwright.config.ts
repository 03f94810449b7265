// Browser tests of the built page: the contract service on its fixed port,
// the page from dist on its own, in Debian's chromium.
import { defineConfig } from "@playwright/test";
import { serviceProgram } from "./test/service";

export default defineConfig({
  testDir: "e2e",
  fullyParallel: true,
  workers: 4,
  retries: 0,
  timeout: 60_000,
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  use: {
    baseURL: "http://127.0.0.1:47800",
    browserName: "chromium",
    launchOptions: { executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" },
  },
  webServer: [
    { command: `${serviceProgram()} --port 47801 --control --editor-port 47802`, url: "http://127.0.0.1:47801/v1/public/status", reuseExistingServer: false, timeout: 30_000 },
    { command: "node e2e/serve-dist.mjs", url: "http://127.0.0.1:47800/index.html", reuseExistingServer: false, timeout: 30_000 },
  ],
});

// Browser tests of the built page: the contract service on its fixed port,
// the page from dist on its own, in Debian's chromium.
import { defineConfig } from "@playwright/test";
import { serviceProgram } from "./test/service";

// Other ports for runs beside another checkout's: E2E_PAGE_PORT,
// E2E_SERVICE_PORT, E2E_GATEWAY_PORT and E2E_EDITOR_PORT (the page must then
// be built with those API and gateway origins).
const pagePort = Number(process.env.E2E_PAGE_PORT ?? 17800);
const servicePort = Number(process.env.E2E_SERVICE_PORT ?? 17801);
const gatewayPort = Number(process.env.E2E_GATEWAY_PORT ?? 17802);
const editorPort = Number(process.env.E2E_EDITOR_PORT ?? 17803);
const serviceUrl = `http://127.0.0.1:${servicePort}`;

export default defineConfig({
  testDir: "e2e",
  fullyParallel: true,
  workers: 4,
  retries: 0,
  // Each wait is on the page's own signal; the limits only bound how long a
  // loaded machine may take to give it.
  timeout: 120_000,
  expect: { timeout: 45_000 },
  reporter: [["list"]],
  use: {
    baseURL: `http://127.0.0.1:${pagePort}`,
    browserName: "chromium",
    launchOptions: { executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" },
  },
  webServer: [
    {
      command: `${serviceProgram()} --port ${servicePort} --gateway-port ${gatewayPort} --control --editor-port ${editorPort}`, url: `${serviceUrl}/v1/public/status`, reuseExistingServer: false, timeout: 30_000,
      env: { FAKE_SERVICE_PAGE_ORIGIN: `http://127.0.0.1:${pagePort}` },
    },
    {
      command: "node e2e/serve-dist.mjs", url: `http://127.0.0.1:${pagePort}/index.html`, reuseExistingServer: false, timeout: 30_000,
      env: {
        PAGE_PORT: String(pagePort), DRIVE_PAGE_API_ORIGIN: serviceUrl, DRIVE_PAGE_GATEWAY_ORIGIN: `http://127.0.0.1:${gatewayPort}`,
        DRIVE_PAGE_EDITOR_ORIGIN: `http://127.0.0.1:${editorPort}`,
      },
    },
  ],
});

// What the page benchmarks share: the contract service and the built page
// on the ports the browser tests use (E2E_PAGE_PORT, E2E_SERVICE_PORT,
// E2E_EDITOR_PORT; the page must be built for that service), Debian's
// chromium through Playwright, the page opened inside the fake shell, and
// percentiles. Each benchmark prints its figures and exits 1 when a target
// is missed.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "@playwright/test";

const web = resolve(import.meta.dirname, "..");
export const pagePort = Number(process.env.E2E_PAGE_PORT ?? 17800);
export const servicePort = Number(process.env.E2E_SERVICE_PORT ?? 17801);
const editorPort = Number(process.env.E2E_EDITOR_PORT ?? 17803);
export const service = `http://127.0.0.1:${servicePort}`;
const pageOrigin = `http://127.0.0.1:${pagePort}`;

function program() {
  const built = process.env.FAKE_SERVICE ?? resolve(web, "../../../build/default/tools/fake-service/fake-service");
  if (!existsSync(built)) throw new Error(`fake-service not built at ${built}`);
  return built;
}

async function until(url) {
  for (let i = 0; i < 300; i++) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${url} did not answer`);
}

// Starts the service, the page server and chromium; `stop` ends all three.
export async function start() {
  const children = [];
  // However the benchmark ends, the service and the page server end with it.
  process.once("exit", () => children.forEach((c) => c.kill()));
  const svc = spawn(program(), ["--port", String(servicePort), "--control", "--editor-port", String(editorPort)], {
    stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, FAKE_SERVICE_PAGE_ORIGIN: pageOrigin },
  });
  children.push(svc);
  await new Promise((ok, fail) => {
    createInterface({ input: svc.stdout }).once("line", ok);
    svc.once("exit", (code) => fail(new Error(`fake-service exited with ${code}`)));
  });
  children.push(spawn(process.execPath, [resolve(web, "e2e/serve-dist.mjs")], {
    stdio: "inherit",
    env: { ...process.env, PAGE_PORT: String(pagePort), DRIVE_PAGE_API_ORIGIN: service, DRIVE_PAGE_EDITOR_ORIGIN: `http://127.0.0.1:${editorPort}` },
  }));
  await until(`${pageOrigin}/index.html`);
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" });
  return {
    browser,
    async stop() {
      await browser.close();
      for (const c of children) c.kill();
    },
  };
}

export async function control(path, body = {}) {
  const response = await fetch(`${service}/__control/${path}`, { method: "POST", body: JSON.stringify(body) });
  if (!response.ok) throw new Error(`control ${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

// `count` folders at the top of the account's personal drive, made by its
// other device (each call names one, so the names stay apart).
export async function makeFolders(account, count, prefix = "item") {
  const next = { i: 0 };
  const worker = async () => {
    for (let i = next.i++; i < count; i = next.i++)
      await control("second-device", { namespaceId: account.personalId, deviceId: account.otherDeviceId, folders: 1, prefix: `${prefix} ${i}` });
  };
  await Promise.all(Array.from({ length: 8 }, worker));
}

// A page in a fresh context, signed in as `account` inside the fake shell;
// `shell` adds to the fake shell's configuration (its native model).
export async function openPage(browser, account, viewport = { width: 1280, height: 800 }, shell = {}) {
  const context = await browser.newContext({ baseURL: pageOrigin, viewport });
  const page = await context.newPage();
  const session = { ...account.session, expiresAt: Date.now() + account.session.expiresIn * 1000, userId: account.accountId };
  await page.addInitScript(({ config }) => {
    window.__FAKE_SHELL_CONFIG__ = config;
    localStorage.setItem("drive.locale", "en");
  }, { config: { serviceUrl: service, session, ...shell } });
  await page.addInitScript({ path: resolve(web, "test/fake-shell/fake-native.js") });
  await page.addInitScript({ path: resolve(web, "test/fake-shell/fake-shell.js") });
  await page.goto("/");
  return page;
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

export const median = (values) => percentile(values, 50);

// First paint of the sign-in screen against a one-component page built with
// the same Vite settings and served the same way, in the same run, in
// chromium: median first-contentful-paint of 15 fresh loads each after 3
// warm-up loads, the two pages taking turns. Target: within 2x. Run after
// `vite build` (make bench).
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { chromium } from "@playwright/test";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { serveStatic } from "./static-server.mjs";

const here = import.meta.dirname;
const dist = resolve(here, "../../dist");
const kRuns = 15;
const kWarm = 3;
const kRatio = 2;

// The one-component page, inside the web project so that it resolves the same packages.
const plain = resolve(here, "../.first-paint");
rmSync(plain, { recursive: true, force: true });
mkdirSync(plain, { recursive: true });
writeFileSync(join(plain, "index.html"), '<!doctype html><html><head><meta charset="UTF-8"><title>Ulo Drive</title></head><body><div id="root"></div><script type="module" src="/main.tsx"></script></body></html>');
writeFileSync(join(plain, "main.tsx"), 'import { createRoot } from "react-dom/client";\ncreateRoot(document.getElementById("root")!).render(<h1>Sign in</h1>);\n');
await build({ root: plain, logLevel: "error", plugins: [react()], build: { outDir: join(plain, "dist"), emptyOutDir: true, modulePreload: { polyfill: false } } });

// One fresh load: its first-contentful-paint time.
async function firstPaint(browser, origin) {
  const context = await browser.newContext();
  await context.addInitScript(() => localStorage.setItem("drive.locale", "en"));
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.getByRole("heading").first().waitFor();
  const fcp = await page.evaluate(() => new Promise((r) => {
    const seen = performance.getEntriesByName("first-contentful-paint")[0];
    if (seen) return r(seen.startTime);
    new PerformanceObserver((list) => r(list.getEntries()[0].startTime)).observe({ type: "paint", buffered: true });
  }));
  await context.close();
  return fcp;
}

const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

const real = await serveStatic(dist);
const one = await serveStatic(join(plain, "dist"));
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" });
try {
  // The two pages' loads alternate, so that a change of the machine's load
  // falls on both alike.
  const pages = [];
  const bases = [];
  for (let i = 0; i < kWarm + kRuns; i++) {
    const p = await firstPaint(browser, `http://127.0.0.1:${real.address().port}`);
    const b = await firstPaint(browser, `http://127.0.0.1:${one.address().port}`);
    if (i >= kWarm) {
      pages.push(p);
      bases.push(b);
    }
  }
  const page = median(pages);
  const base = median(bases);
  console.log(`first paint, median of ${kRuns}: sign-in screen ${page.toFixed(0)} ms, one-component page ${base.toFixed(0)} ms`);
  console.log(`ratio ${(page / base).toFixed(2)}x (target <= ${kRatio}x) ${page <= base * kRatio ? "met" : "MISSED"}`);
} finally {
  await browser.close();
  real.close();
  one.close();
  rmSync(plain, { recursive: true, force: true });
}

import { expect, test, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const assets = resolve(here, "../../dist/assets");
const bench = resolve(here, "../../../../build/default/drive-core/chunker/chunker_bench");
const workerPath = () => "/assets/" + readdirSync(assets).find((n) => /^worker-.*\.js$/.test(n));

// Chunks files made in the page by `make(n)` (a deterministic generator)
// with the page's worker, one reply per request.
async function chunkInPage(page: Page, sizes: number[]) {
  return page.evaluate(
    async ({ worker, sizes }) => {
      const make = (n: number, seed: number) => {
        const out = new Uint8Array(n);
        let x = seed;
        for (let i = 0; i < n; i++) {
          x ^= x << 13;
          x ^= x >>> 17;
          x ^= x << 5;
          out[i] = x & 0xff;
        }
        return out;
      };
      const w = new Worker(worker, { type: "module", name: "drive-core" });
      const replies = sizes.map(
        (n, id) =>
          new Promise<unknown>((resolveReply) => {
            w.addEventListener("message", (e: MessageEvent) => {
              if (e.data.id === id) resolveReply(e.data);
            });
            w.postMessage({ id, file: new File([make(n, id + 1)], `f${id}`) });
          }),
      );
      const out = await Promise.all(replies);
      w.terminate();
      return out;
    },
    { worker: workerPath(), sizes },
  );
}

function nativeJson(size: number, seed: number): string {
  const out = Buffer.alloc(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    x |= 0;
    out[i] = x & 0xff;
  }
  const dir = mkdtempSync(join(tmpdir(), "chunk-e2e-"));
  try {
    writeFileSync(join(dir, "f"), out);
    return execFileSync(bench, [join(dir, "f"), "--json"], { encoding: "utf8" });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("the worker in chromium gives the native chunker's JSON", async ({ page }) => {
  await page.goto("/index.html");
  const sizes = [1, 262_145, 5_000_000];
  const replies = (await chunkInPage(page, sizes)) as Array<{ ok: boolean; result: unknown }>;
  for (const [i, n] of sizes.entries()) {
    expect(replies[i]!.ok).toBe(true);
    expect(JSON.stringify(replies[i]!.result) + "\n").toBe(nativeJson(n, i + 1));
  }
});

test("a module that fails to load fails that chunking, and the next one loads it again", async ({ page }) => {
  let served = 0;
  await page.route("**/assets/drive_core-*.wasm", async (route) => {
    served += 1;
    if (served === 1) return route.fulfill({ status: 404, body: "" });
    const body = readFileSync(join(assets, readdirSync(assets).find((n) => n.endsWith(".wasm"))!));
    return route.fulfill({ status: 200, body, contentType: "application/octet-stream" });
  });
  await page.goto("/index.html");
  const replies = (await chunkInPage(page, [10, 20])) as Array<{ ok: boolean; error?: string; result?: { size: number } }>;
  expect(replies[0]).toMatchObject({ ok: false });
  expect(replies[0]!.error).toMatch(/^404 .*drive_core-.*\.wasm$/);
  expect(replies[1]).toMatchObject({ ok: true, result: { size: 20 } });
  expect(served).toBe(2);
});

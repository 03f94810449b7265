// Size of what index.html loads before the first render (the document, its
// module graph of static imports, its style sheets), brotli-compressed as
// the packer stores it. Budget: 350 KiB. Run after `vite build`.
import { readFileSync } from "node:fs";
import { dirname, join, normalize, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = resolve(import.meta.dirname, "../../dist");
const kBudget = 350 * 1024;
const html = readFileSync(join(dist, "index.html"), "utf8");
const seen = new Set(["/index.html"]);
const queue = [];
for (const m of html.matchAll(/<(?:script|link)[^>]+(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)) queue.push(m[1]);
while (queue.length) {
  const key = queue.shift();
  if (seen.has(key)) continue;
  seen.add(key);
  if (!key.endsWith(".js")) continue;
  const text = readFileSync(join(dist, key), "utf8");
  // Static imports only; import("…") is lazy and stays out of the graph.
  for (const m of text.matchAll(/(?:^|[;\n}])\s*(?:import|export)\s*(?:[^"'()]*?from\s*)?["'](\.{1,2}\/[^"']+)["']/g)) {
    queue.push(normalize(join(dirname(key), m[1])));
  }
}
let total = 0;
for (const key of seen) {
  const bytes = readFileSync(join(dist, key));
  const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += packed;
  console.log(`${String(packed).padStart(9)}  ${key}`);
}
console.log(`first render: ${total} bytes brotli (${(total / 1024).toFixed(1)} KiB), budget ${kBudget / 1024} KiB`);
process.exit(total <= kBudget ? 0 : 1);

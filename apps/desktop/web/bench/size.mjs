// Size of what index.html loads before the first render (the document, its
// module graph of static imports, its style sheets), brotli-compressed as
// the packer stores it. Budget: 350 KiB. Run after `vite build`.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { entryGraph } from "./entry-graph.mjs";

const dist = resolve(import.meta.dirname, "../../dist");
const kBudget = 350 * 1024;
const seen = entryGraph(dist);
let total = 0;
for (const key of seen) {
  const bytes = readFileSync(join(dist, key));
  const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += packed;
  console.log(`${String(packed).padStart(9)}  ${key}`);
}
console.log(`first render: ${total} bytes brotli (${(total / 1024).toFixed(1)} KiB), budget ${kBudget / 1024} KiB`);
process.exit(total <= kBudget ? 0 : 1);

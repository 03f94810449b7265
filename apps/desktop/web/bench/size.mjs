// Size of what index.html loads before the first render (the document, its
// module graph of static imports, its style sheets, and the texts of one
// language, which the page's start loads: the larger), brotli-compressed as
// the packer stores it. Budget: 350 KiB. Run after `vite build`.
import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { entryGraph } from "./entry-graph.mjs";

const dist = resolve(import.meta.dirname, "../../dist");
const kBudget = 350 * 1024;
const packedSize = (key) => brotliCompressSync(readFileSync(join(dist, key)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const texts = readdirSync(join(dist, "assets"))
  .filter((name) => /^(ar|en)-[\w-]+\.js$/.test(name))
  .map((name) => `/assets/${name}`)
  .sort((a, b) => packedSize(b) - packedSize(a));
if (texts.length !== 2) throw new Error(`expected the two languages' texts as chunks of their own, found ${texts.join(", ") || "none"}`);
let total = 0;
for (const key of [...entryGraph(dist), ...texts.slice(0, 1)]) {
  const packed = packedSize(key);
  total += packed;
  console.log(`${String(packed).padStart(9)}  ${key}`);
}
console.log(`what index.html loads before first paint: ${(total / 1024).toFixed(1)} KiB brotli (${total} bytes), target <= ${kBudget / 1024} KiB ${total <= kBudget ? "met" : "MISSED"}`);
process.exit(total <= kBudget ? 0 : 1);

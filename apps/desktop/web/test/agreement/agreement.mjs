// The page's chunker module and the engine's chunker agree: for a corpus
// made here from a seeded generator, `chunker_bench <file> --json` and
// drive_core.wasm in Node print byte-identical JSON, also when the module's
// host reads are cut short; the content hash equals b3sum's, and so do the
// hashes of a few blocks cut out of the file.
//   node agreement.mjs <chunker_bench> <drive_core.wasm>
import { execFileSync } from "node:child_process";
import { mkdtempSync, openSync, readSync, closeSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chunkBytes, chunkPath, coreFrom } from "./chunk.mjs";

const [bench, wasm] = process.argv.slice(2);
const MiB = 1 << 20;

// xorshift32 with a mixed seed, so the corpus is the same on every run.
function generator(seed) {
  let x = (Math.imul(seed + 1, 0x9e3779b1) ^ 0x5bd1e995) >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
}

function random(size, seed) {
  const next = generator(seed);
  const words = new Uint32Array(Math.ceil(size / 4));
  for (let i = 0; i < words.length; i++) words[i] = next();
  return Buffer.from(words.buffer, 0, size);
}

function zeroRuns(size, seed) {
  // Random bytes with long zero runs (up to 6 MiB) between them.
  const out = random(size, seed);
  const next = generator(seed + 1);
  for (let at = 0; at < size; ) {
    const data = next() % (2 * MiB);
    const zeros = next() % (6 * MiB);
    out.fill(0, Math.min(size, at + data), Math.min(size, at + data + zeros));
    at += data + zeros;
  }
  return out;
}

function lowEntropyText(size, seed) {
  const words = ["the ", "drive ", "block ", "sync ", "file ", "\n", "folder ", "a "];
  const next = generator(seed);
  let s = "";
  while (s.length < size) s += words[next() % words.length];
  return Buffer.from(s.slice(0, size), "latin1");
}

const segment = random(3 * MiB, 12);
const corpus = [
  ...[0, 1, 262_143, 262_144, 262_145, 1_048_576, 4_194_303, 4_194_304, 4_194_305].map((n, i) => [`random-${n}`, random(n, 100 + i)]),
  ["zeros-10MiB", Buffer.alloc(10_485_760)],
  ["random-33MiB", random(33 * MiB, 33)],
  ["segment-x4", Buffer.concat([segment, segment, segment, segment])],
  ["zero-runs", zeroRuns(24 * MiB, 7)],
  ["text", lowEntropyText(9 * MiB, 5)],
];

const dir = mkdtempSync(join(tmpdir(), "chunk-agreement-"));
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const b3sum = (path) => execFileSync("b3sum", ["--no-names", path], { encoding: "utf8" }).trim();

try {
  const core = coreFrom(wasm);
  for (const [name, bytes] of corpus) {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    const native = execFileSync(bench, [path, "--json"], { encoding: "utf8", maxBuffer: 64 * MiB });
    check(JSON.stringify(chunkPath(core, path)) + "\n" === native, `${name}: module JSON differs from the native chunker's`);
    // Single-byte reads cost one host call per byte: only up to 4 MiB.
    for (const cap of bytes.length <= 4_194_305 ? [1, 65_537] : [65_537]) {
      const text = JSON.stringify(chunkBytes(core, bytes, cap)) + "\n";
      check(text === native, `${name}, reads of at most ${cap} bytes: module JSON differs from the native chunker's`);
    }
    const parsed = JSON.parse(native);
    if (name === "zeros-10MiB") {
      check(parsed.blocks.map((b) => b.size).join() === "4194304,4194304,2097152", "10 MiB of zeros: blocks of 4, 4 and 2 MiB");
    }
    check(parsed.contentHash === b3sum(path), `${name}: contentHash is not b3sum's`);
    for (const block of [parsed.blocks[0], parsed.blocks[parsed.blocks.length - 1]].filter(Boolean)) {
      const slice = Buffer.alloc(block.size);
      const fd = openSync(path, "r");
      readSync(fd, slice, 0, block.size, block.offset);
      closeSync(fd);
      const slicePath = join(dir, "slice");
      writeFileSync(slicePath, slice);
      check(block.hash === b3sum(slicePath), `${name}: block at ${block.offset} is not b3sum of its bytes`);
    }
    rmSync(path);
  }
} catch (e) {
  failures.push(String(e && e.message ? e.message : e));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log(`agreement: ${corpus.length} files`);

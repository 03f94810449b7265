// Chunks files with drive_core.wasm in Node and prints each one's blocks as
// the engine's compact JSON, one line per file.
//   node chunk.mjs <drive_core.wasm> [--cap N] <file>...
// --cap N makes every host read return at most N bytes.
import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { loadCore } from "../../src/core/driveCore.js";

export function chunkPath(core, path, cap = Infinity) {
  const fd = openSync(path, "r");
  try {
    return core.chunkReader((view) => readSync(fd, view, 0, Math.min(view.length, cap), null));
  } finally {
    closeSync(fd);
  }
}

// The same from bytes in memory, each read at most `cap` bytes.
export function chunkBytes(core, bytes, cap = Infinity) {
  let at = 0;
  return core.chunkReader((view) => {
    const n = Math.min(view.length, cap, bytes.length - at);
    view.set(bytes.subarray(at, at + n));
    at += n;
    return n;
  });
}

export function coreFrom(wasmPath) {
  return loadCore(new WebAssembly.Module(readFileSync(wasmPath)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [wasm, ...rest] = process.argv.slice(2);
  let cap = Infinity;
  if (rest[0] === "--cap") {
    cap = Number(rest[1]);
    rest.splice(0, 2);
  }
  const core = coreFrom(wasm);
  for (const path of rest) process.stdout.write(JSON.stringify(chunkPath(core, path, cap)) + "\n");
}

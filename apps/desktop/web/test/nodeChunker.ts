// The page's chunker for tests on Node: the same drive_core.wasm through the
// same loader, reading the Blob's bytes in place of the worker's reader.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Chunker } from "../src/core/chunker";
import { loadCore, type Core } from "../src/core/driveCore.js";

const here = dirname(fileURLToPath(import.meta.url));
export const modulePath = resolve(here, "../src/generated/drive_core.wasm");

let core: Core | null = null;

export function nodeCore(): Core {
  core ??= loadCore(new WebAssembly.Module(readFileSync(modulePath)));
  return core;
}

export function nodeChunker(): Chunker {
  return {
    async chunk(file) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      let at = 0;
      return nodeCore().chunkReader((view) => {
        const n = Math.min(view.length, bytes.length - at);
        view.set(bytes.subarray(at, at + n));
        at += n;
        return n;
      });
    },
    dispose() {},
  };
}

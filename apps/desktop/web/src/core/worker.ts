// The "drive-core" module worker: loads the chunker module once and answers
// each {id, file} request with exactly one reply, strictly in arrival order
// (one file is chunked at a time). A failed load is not kept, so the next
// request loads again.
import { loadCore, type Core } from "./driveCore.js";

// The worker's global scope, as far as it is used here (the page's type
// library is the window's).
declare const self: {
  onmessage: ((event: MessageEvent<{ id: number; file: Blob }>) => void) | null;
  postMessage(message: unknown): void;
};

const moduleUrl = new URL("../generated/drive_core.wasm", import.meta.url);

async function compile(): Promise<WebAssembly.Module> {
  const response = await fetch(moduleUrl);
  if (!response.ok) throw new Error(`${response.status} ${response.statusText} ${response.url || moduleUrl.href}`);
  const type = (response.headers.get("Content-Type") ?? "").split(";")[0]!.trim();
  if (type === "application/wasm") return WebAssembly.compileStreaming(response);
  console.warn(`drive-core: ${moduleUrl.href} is served as "${type}", not application/wasm; compiling from its bytes`);
  return WebAssembly.compile(await response.arrayBuffer());
}

let core: Promise<Core> | null = null;

function loaded(): Promise<Core> {
  if (!core) {
    core = compile().then(loadCore);
    core.catch(() => {
      core = null;
    });
  }
  return core;
}

let queue: Promise<void> = Promise.resolve();

self.onmessage = (event: MessageEvent<{ id: number; file: Blob }>) => {
  const { id, file } = event.data;
  queue = queue.then(async () => {
    try {
      const result = await (await loaded()).chunkBlob(file);
      self.postMessage({ id, ok: true, result });
    } catch (e) {
      self.postMessage({ id, ok: false, error: e instanceof Error ? e.message : String(e) });
    }
  });
};

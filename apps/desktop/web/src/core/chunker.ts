// The page's chunker client: one module worker "drive-core", started with
// the first request and kept while it works. Each request is numbered; the
// worker's one reply per request settles it. A worker failure rejects every
// pending request and drops the worker, so the next request starts afresh.
// Runs on the page's script thread.
import type { ChunkedFile } from "./driveCore.js";

export type { BlockRef, ChunkedFile } from "./driveCore.js";

export interface Chunker {
  chunk(file: Blob): Promise<ChunkedFile>;
  dispose(): void;
}

// The part of a Worker the client uses, so tests can stand in for one.
export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

export function startWorker(): WorkerLike {
  return new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "drive-core" });
}

interface Pending {
  resolve: (file: ChunkedFile) => void;
  reject: (error: Error) => void;
}

export function createChunker(start: () => WorkerLike = startWorker): Chunker {
  let worker: WorkerLike | null = null;
  let next = 0;
  const pending = new Map<number, Pending>();

  function fail(message: string) {
    worker?.terminate();
    worker = null;
    const waiting = [...pending.values()];
    pending.clear();
    for (const p of waiting) p.reject(new Error(message));
  }

  function ensure(): WorkerLike {
    if (worker) return worker;
    const w = start();
    w.onmessage = (event) => {
      const reply = event.data as { id?: unknown; ok?: unknown; result?: ChunkedFile; error?: unknown };
      if (reply === null || typeof reply !== "object" || typeof reply.id !== "number") return;
      const p = pending.get(reply.id);
      if (!p) return;
      pending.delete(reply.id);
      if (reply.ok === true) p.resolve(reply.result as ChunkedFile);
      else p.reject(new Error(String(reply.error)));
    };
    w.onerror = (event) => {
      event.preventDefault();
      if (worker === w) fail(event.message || "drive-core worker failed");
    };
    w.onmessageerror = () => {
      if (worker === w) fail("drive-core worker message could not be read");
    };
    worker = w;
    return w;
  }

  return {
    chunk(file) {
      const id = next++;
      return new Promise<ChunkedFile>((resolve, reject) => {
        pending.set(id, { resolve, reject });
        ensure().postMessage({ id, file });
      });
    },
    dispose() {
      fail("drive-core chunker disposed");
    },
  };
}

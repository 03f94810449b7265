import { describe, expect, it } from "vitest";
import { createChunker, type WorkerLike } from "../../src/core/chunker";

class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  posted: Array<{ id: number; file: Blob }> = [];
  terminated = false;
  postMessage(message: unknown) {
    this.posted.push(message as { id: number; file: Blob });
  }
  terminate() {
    this.terminated = true;
  }
  reply(data: unknown) {
    this.onmessage!({ data } as MessageEvent);
  }
  fail(message: string) {
    let prevented = false;
    this.onerror!({ message, preventDefault: () => (prevented = true) } as unknown as ErrorEvent);
    return prevented;
  }
}

const result = { contentHash: "h", size: 1, blocks: [] };

describe("the chunker client", () => {
  it("numbers requests, settles each by its reply and ignores unknown ids", async () => {
    const workers: FakeWorker[] = [];
    const chunker = createChunker(() => {
      workers.push(new FakeWorker());
      return workers.at(-1)!;
    });
    const a = chunker.chunk(new Blob(["a"]));
    const b = chunker.chunk(new Blob(["b"]));
    expect(workers).toHaveLength(1);
    expect(workers[0]!.posted.map((m) => m.id)).toEqual([0, 1]);
    workers[0]!.reply({ id: 7, ok: true, result });
    workers[0]!.reply({ id: 1, ok: false, error: "chunking: broken" });
    workers[0]!.reply({ id: 0, ok: true, result });
    await expect(a).resolves.toEqual(result);
    await expect(b).rejects.toThrow("chunking: broken");
  });

  it("a worker error rejects every pending request and the next one starts a fresh worker", async () => {
    const workers: FakeWorker[] = [];
    const chunker = createChunker(() => {
      workers.push(new FakeWorker());
      return workers.at(-1)!;
    });
    const pending = [chunker.chunk(new Blob(["a"])), chunker.chunk(new Blob(["b"]))];
    expect(workers[0]!.fail("")).toBe(true);
    for (const p of pending) await expect(p).rejects.toThrow("drive-core worker failed");
    expect(workers[0]!.terminated).toBe(true);
    const next = chunker.chunk(new Blob(["c"]));
    expect(workers).toHaveLength(2);
    workers[1]!.onmessageerror!({} as MessageEvent);
    await expect(next).rejects.toThrow("drive-core worker message could not be read");
    const last = chunker.chunk(new Blob(["d"]));
    chunker.dispose();
    await expect(last).rejects.toThrow("drive-core chunker disposed");
  });
});

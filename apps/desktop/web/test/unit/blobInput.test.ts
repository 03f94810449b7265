// The module's Blob reads go through the Blob's stream with asynchronous
// top-ups between module calls: whatever the stream's piece sizes, the
// result equals a plain synchronous read of the same bytes, and a stream
// failure becomes the module's "io: …" failure.
import { describe, expect, it } from "vitest";
import { nodeCore } from "../nodeChunker";

// Bytes of a seeded generator: random enough to cut at content points.
function bytes(size: number, seed = 7): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

function syncRead(data: Uint8Array) {
  let at = 0;
  return nodeCore().chunkReader((view) => {
    const n = Math.min(view.length, data.length - at);
    view.set(data.subarray(at, at + n));
    at += n;
    return n;
  });
}

// A Blob whose stream has no byte mode and hands out pieces of `piece`
// bytes, failing after `failAfter` bytes when given.
function pieceBlob(data: Uint8Array, piece: number, failAfter?: number): Blob {
  let at = 0;
  const stream = () =>
    new ReadableStream<Uint8Array>({
      pull(controller) {
        if (failAfter !== undefined && at >= failAfter) return controller.error(new Error("the file changed"));
        if (at >= data.length) return controller.close();
        controller.enqueue(data.slice(at, at + piece));
        at += piece;
      },
    });
  return { size: data.length, stream } as unknown as Blob;
}

const kMiB = 1 << 20;

describe("chunking a Blob through its stream", () => {
  it.each([
    ["empty", 0],
    ["one byte", 1],
    ["just over one maximum block", 4 * kMiB + 1],
    ["several blocks", 13 * kMiB + 5],
  ])("matches a synchronous read: %s", async (_name, size) => {
    const data = bytes(size);
    expect(await nodeCore().chunkBlob(new Blob([data]))).toEqual(syncRead(data));
  });

  it.each([
    ["tiny pieces", 4_099],
    ["pieces larger than the staging buffer", 20 * kMiB],
  ])("matches without a byte stream: %s", async (_name, piece) => {
    const data = bytes(9 * kMiB + 3, 11);
    expect(await nodeCore().chunkBlob(pieceBlob(data, piece))).toEqual(syncRead(data));
  });

  it("fails with the stream's error as an io failure, and the next file chunks", async () => {
    const data = bytes(10 * kMiB, 3);
    await expect(nodeCore().chunkBlob(pieceBlob(data, kMiB, 6 * kMiB))).rejects.toThrow("io: the file changed");
    expect(await nodeCore().chunkBlob(new Blob([data]))).toEqual(syncRead(data));
  });
});

import { afterEach, describe, expect, inject, it, vi } from "vitest";
import { createApi } from "../../src/api/client";
import { DriveError } from "../../src/api/errors";
import type { Chunker } from "../../src/core/chunker";
import { uploadFile, type UploadPhase } from "../../src/upload/uploadFile";
import { nodeChunker } from "../nodeChunker";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);
const MiB = 1 << 20;

afterEach(() => {
  vi.useRealTimers();
});

function randomBytes(size: number, seed: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(size);
  let x = seed * 2654435761 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

async function drive() {
  const account = await control.account();
  const api = createApi({
    baseUrl: address,
    tokenSource: () => account.session.accessToken,
    onUnauthorized: async () => false,
    onReauth: async () => false,
  });
  const ns = account.personalId;
  return { account, api, ns };
}

type Drive = Awaited<ReturnType<typeof drive>>;

function upload(d: Drive, file: File, options: { chunker?: Chunker; signal?: AbortSignal; parentId?: string } = {}) {
  const progress: Array<{ phase: UploadPhase; sent: number }> = [];
  const done = uploadFile({
    api: d.api,
    chunker: options.chunker ?? nodeChunker(),
    namespaceId: d.ns,
    parentId: options.parentId ?? d.ns,
    file,
    signal: options.signal ?? new AbortController().signal,
    onProgress: (p) => progress.push(p),
  });
  return { done, progress };
}

// This drive's requests: tests run in parallel against one service.
async function requestsSince(d: Drive, since: number) {
  return (await control.requests(since)).filter((r) => r.method !== "OPTIONS" && r.path.includes(d.ns));
}

async function manifestOf(d: Drive, node: { id: string; revision?: { id: string } | null }) {
  return d.api.check<{ blocks: Array<{ hash: string; size: number }> }>(
    d.api.GET("/v1/namespaces/{ns}/revisions/{rev}/manifest", { params: { ns: d.ns, rev: node.revision!.id }, query: { nodeId: node.id } }),
  );
}

describe("uploadFile against the contract service", () => {
  it("sends only what the service lacks, a repeated block once, and commits every block in order", async () => {
    const d = await drive();
    // 10 MiB of zeros: two equal 4 MiB blocks and one of 2 MiB.
    const zeros = new File([new Uint8Array(10 * MiB)], "zeros.bin");
    let since = await control.lastSeq();
    const first = upload(d, zeros);
    const node = await first.done;
    let log = await requestsSince(d, since);
    expect(log.filter((r) => r.method === "PUT")).toHaveLength(2);
    // The repeat counts as sent once its first copy is planned.
    expect(first.progress.map((p) => p.phase)).toEqual(["hashing", "uploading", "uploading", "uploading", "committing"]);
    expect(first.progress[1]!.sent).toBe(4 * MiB);
    expect(first.progress.at(-1)!.sent).toBe(10 * MiB);
    expect((await manifestOf(d, node)).blocks.map((b) => b.size)).toEqual([4 * MiB, 4 * MiB, 2 * MiB]);

    // The same bytes again under another name: nothing to send.
    since = await control.lastSeq();
    const again = upload(d, new File([new Uint8Array(10 * MiB)], "copy.bin", { type: "application/x-test" }));
    const copy = await again.done;
    log = await requestsSince(d, since);
    expect(log.filter((r) => r.method === "PUT")).toHaveLength(0);
    expect(again.progress).toEqual([
      { phase: "hashing", sent: 0 },
      { phase: "uploading", sent: 10 * MiB },
      { phase: "committing", sent: 10 * MiB },
    ]);
    expect(copy.id).not.toBe(node.id);
    expect(copy).toMatchObject({ name: "copy.bin" });
  });

  it("commits an empty file with no blocks and the hash of empty input", async () => {
    const d = await drive();
    const since = await control.lastSeq();
    const node = await upload(d, new File([], "empty.txt")).done;
    expect(node.revision).toMatchObject({ contentHash: "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262" });
    expect((await manifestOf(d, node)).blocks).toEqual([]);
    expect((await requestsSince(d, since)).map((r) => r.method)).toEqual(["POST", "POST", "GET"]);
  });

  it("an upload over a file's name is a new revision of it; over a folder's name it fails", async () => {
    const d = await drive();
    const first = await upload(d, new File([randomBytes(1000, 1)], "notes.txt")).done;
    const second = await upload(d, new File([randomBytes(2000, 2)], "notes.txt")).done;
    expect(second.id).toBe(first.id);
    expect(second.revision!.id).not.toBe(first.revision!.id);
    expect(second).toMatchObject({ revision: { size: 2000 } });

    await d.api.check(d.api.POST("/v1/namespaces/{ns}/folders", { params: { ns: d.ns }, body: { id: crypto.randomUUID(), parentId: d.ns, name: "Taken" } }));
    const error = await upload(d, new File([randomBytes(10, 3)], "Taken")).done.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error).toMatchObject({ key: "errors.nameTaken", status: 409 });
  });

  it("a dropped media type is committed as application/octet-stream", async () => {
    const d = await drive();
    const node = await upload(d, new File([randomBytes(100, 9)], "no-type")).done;
    expect(node).toMatchObject({ revision: { mimeType: "application/octet-stream" } });
  });

  it("maps the commit's 507 to errors.quotaExceeded", async () => {
    const d = await drive();
    await control.fault({ accountId: d.account.accountId, method: "POST", path: `/v1/namespaces/${d.ns}/revisions`, status: 507, body: { code: "quota_exceeded" } });
    const error = await upload(d, new File([randomBytes(100, 4)], "big.bin")).done.catch((e: unknown) => e);
    expect(error).toMatchObject({ key: "errors.quotaExceeded", status: 507 });
  });

  it("a gateway 409 plans again, and the third plan's 409 fails the upload", async () => {
    const d = await drive();
    const bytes = randomBytes(300_000, 5);
    const hash = (await nodeChunker().chunk(new Blob([bytes]))).blocks[0]!.hash;
    const path = `/v1/blocks/${d.ns}/${hash}`;

    await control.fault({ method: "PUT", path, status: 409, times: 2 });
    let since = await control.lastSeq();
    const ok = upload(d, new File([bytes], "retry.bin"));
    await ok.done;
    let log = await requestsSince(d, since);
    expect(log.filter((r) => r.path.endsWith("/blocks/missing"))).toHaveLength(3);
    expect(ok.progress.filter((p) => p.phase === "uploading").map((p) => p.sent)).toEqual([0, 0, 0, 300_000]);

    const other = randomBytes(300_000, 8);
    const otherHash = (await nodeChunker().chunk(new Blob([other]))).blocks[0]!.hash;
    await control.fault({ method: "PUT", path: `/v1/blocks/${d.ns}/${otherHash}`, status: 409, times: 3 });
    since = await control.lastSeq();
    const error = await upload(d, new File([other], "retry-2.bin")).done.catch((e: unknown) => e);
    expect(error).toMatchObject({ key: "errors.generic", status: 409 });
    log = await requestsSince(d, since);
    expect(log.filter((r) => r.path.endsWith("/blocks/missing"))).toHaveLength(3);
    expect(log.filter((r) => r.path.endsWith("/revisions"))).toHaveLength(0);
  });

  it("a gateway 503 is tried again after 1, 2 and 4 s; the fourth fails with errors.generic", async () => {
    const d = await drive();
    const bytes = randomBytes(1000, 6);
    const hash = (await nodeChunker().chunk(new Blob([bytes]))).blocks[0]!.hash;
    await control.fault({ method: "PUT", path: `/v1/blocks/${d.ns}/${hash}`, status: 503, times: 4 });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const timers = vi.spyOn(globalThis, "setTimeout");
    const { done } = upload(d, new File([bytes], "busy.bin"));
    const failed = done.catch((e: unknown) => e);
    for (let n = 1; n <= 3; n++) {
      await vi.waitFor(() => expect(timers.mock.calls).toHaveLength(n), { timeout: 10_000, interval: 5 });
      vi.advanceTimersByTime(timers.mock.calls[n - 1]![1]!);
    }
    expect(await failed).toMatchObject({ key: "errors.generic", status: 503 });
    expect(timers.mock.calls.map((c) => c[1])).toEqual([1000, 2000, 4000]);
  });

  it("an abort while hashing lets the chunking finish and makes no request", async () => {
    const d = await drive();
    const controller = new AbortController();
    let finish: () => void = () => undefined;
    const slow: Chunker = {
      async chunk(file) {
        await new Promise<void>((r) => (finish = r));
        return nodeChunker().chunk(file);
      },
      dispose() {},
    };
    const since = await control.lastSeq();
    const { done } = upload(d, new File([randomBytes(100, 7)], "a.bin"), { chunker: slow, signal: controller.signal });
    controller.abort();
    finish();
    const error = await done.catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "AbortError" });
    expect(await requestsSince(d, since)).toEqual([]);
  });
});

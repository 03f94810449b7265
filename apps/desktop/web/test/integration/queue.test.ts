import { describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import type { Chunker } from "../../src/core/chunker";
import { UploadDestination, uploadToDefaultFolder } from "../../src/upload/defaultFolder";
import { UploadQueue, type UploadItem } from "../../src/upload/queue";
import { nodeChunker } from "../nodeChunker";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);

// A chunker that holds each file until the test releases it by name.
function gatedChunker() {
  const real = nodeChunker();
  const gates = new Map<string, () => void>();
  const started: string[] = [];
  const chunker: Chunker = {
    async chunk(file) {
      const name = (file as File).name;
      started.push(name);
      await new Promise<void>((r) => gates.set(name, r));
      return real.chunk(file);
    },
    dispose() {},
  };
  return { chunker, started, release: (name: string) => gates.get(name)!() };
}

async function setup() {
  const account = await control.account();
  const api = createApi({
    baseUrl: address,
    tokenSource: () => account.session.accessToken,
    onUnauthorized: async () => false,
    onReauth: async () => false,
  });
  const gate = gatedChunker();
  const uploaded: UploadItem[] = [];
  const queue = new UploadQueue(api, gate.chunker, (item) => uploaded.push(item));
  const settled = (name: string, status = "done") =>
    new Promise<void>((resolve) => {
      const check = () => {
        if (queue.items.find((i) => i.name === name)?.status === status) {
          stop();
          resolve();
        }
      };
      const stop = queue.subscribe(check);
      check();
    });
  return { account, api, queue, gate, uploaded, settled, ns: account.personalId };
}

const file = (name: string, text = name) => new File([text], name);
const statuses = (queue: UploadQueue) => queue.items.map((i) => `${i.name}:${i.status}`);

describe("the upload queue against the contract service", () => {
  it("runs two at a time; the third waits until one finishes", async () => {
    const { queue, gate, uploaded, settled, ns } = await setup();
    queue.enqueue([file("a"), file("b"), file("c")], ns, ns);
    expect(statuses(queue)).toEqual(["a:hashing", "b:hashing", "c:queued"]);
    expect(gate.started).toEqual(["a", "b"]);
    gate.release("b");
    await settled("b");
    await settled("c", "hashing");
    expect(statuses(queue)).toEqual(["a:hashing", "b:done", "c:hashing"]);
    gate.release("a");
    gate.release("c");
    await settled("a");
    await settled("c");
    expect(uploaded.map((i) => i.name).sort()).toEqual(["a", "b", "c"]);
    expect(queue.items.every((i) => i.sent === i.size)).toBe(true);
  });

  it("a canceled queued item makes no request; a retried one keeps its place", async () => {
    const { queue, gate, settled, ns } = await setup();
    queue.enqueue([file("a"), file("b"), file("c"), file("d")], ns, ns);
    queue.cancel(queue.items[2]!.id);
    expect(statuses(queue)).toEqual(["a:hashing", "b:hashing", "c:canceled", "d:queued"]);
    queue.retry(queue.items[2]!.id);
    expect(statuses(queue)).toEqual(["a:hashing", "b:hashing", "c:queued", "d:queued"]);
    // Retrying what is queued or done changes nothing.
    const before = queue.items;
    queue.retry(queue.items[3]!.id);
    expect(queue.items).toBe(before);
    gate.release("a");
    await settled("c", "hashing");
    expect(statuses(queue)).toEqual(["a:done", "b:hashing", "c:hashing", "d:queued"]);
    expect(gate.started).toEqual(["a", "b", "c"]);
    // Canceling while hashing lets the chunking end, then makes no request.
    const log = await control.lastSeq();
    queue.cancel(queue.items[1]!.id);
    gate.release("b");
    await settled("b", "canceled");
    expect((await control.requests(log)).filter((r) => r.path.includes(ns))).toEqual([]);
    gate.release("c");
    await settled("d", "hashing");
    gate.release("d");
    await settled("d");
  });

  it("clearing keeps running items; failures keep their key and refusal", async () => {
    const { account, queue, gate, settled, ns } = await setup();
    await control.fault({
      accountId: account.accountId,
      method: "POST",
      path: `/v1/namespaces/${ns}/blocks/missing`,
      status: 422,
      body: { code: "file_type_too_large", maxBytes: 1024 },
    });
    queue.enqueue([file("big"), file("slow")], ns, ns);
    gate.release("big");
    await settled("big", "failed");
    expect(queue.items[0]).toMatchObject({ errorKey: "errors.fileTypeTooLarge", refusal: { code: "file_type_too_large", reason: "too_large", extension: "", maxBytes: 1024 } });
    queue.clearFinished();
    expect(statuses(queue)).toEqual(["slow:hashing"]);
    gate.release("slow");
    await settled("slow");
  });

  it("uploads into the organization's default upload folder", async () => {
    const { account, api, queue, gate, settled } = await setup();
    const destination = new UploadDestination();
    const folder = await uploadToDefaultFolder(api, queue, destination, account.organizationId, [file("handed.txt")]);
    expect(destination.get()).toBe(folder);
    expect(folder.target.namespaceId).toBe(account.personalId);
    expect(queue.items[0]).toMatchObject({ namespaceId: folder.target.namespaceId, parentId: folder.target.nodeId });
    gate.release("handed.txt");
    await settled("handed.txt");
  });
});

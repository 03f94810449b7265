import { describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import { DriveError } from "../../src/api/errors";
import { fetchFile } from "../../src/upload/download";
import { uploadFile } from "../../src/upload/uploadFile";
import { nodeChunker } from "../nodeChunker";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);

describe("downloads through the gateway", () => {
  it("joins a file's blocks in order into a Blob of its media type", async () => {
    const account = await control.account();
    const api = createApi({ baseUrl: address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false });
    const ns = account.personalId;
    // Three blocks, the first two equal.
    const bytes = new Uint8Array(10 * 1024 * 1024);
    bytes.fill(7, 9 * 1024 * 1024);
    const node = await uploadFile({
      api, chunker: nodeChunker(), namespaceId: ns, parentId: ns, file: new File([bytes], "z.bin", { type: "application/x-z" }),
      signal: new AbortController().signal, onProgress: () => undefined,
    });
    const blob = await fetchFile(api, ns, node as never);
    expect(blob.type).toBe("application/x-z");
    expect(Buffer.from(await blob.arrayBuffer()).equals(Buffer.from(bytes))).toBe(true);

    const none = await fetchFile(api, ns, { id: node.id, name: "z.bin", revision: null }).catch((e: unknown) => e);
    expect(none).toBeInstanceOf(DriveError);
    expect(none).toMatchObject({ key: "errors.notFound", status: 404 });

    const manifest = await api.check<{ blocks: Array<{ hash: string }> }>(
      api.GET("/v1/namespaces/{ns}/revisions/{rev}/manifest", { params: { ns, rev: node.revision!.id }, query: { nodeId: node.id } }),
    );
    await control.fault({ method: "GET", path: `/v1/blocks/${ns}/${manifest.blocks[2]!.hash}`, status: 403 });
    const refused = await fetchFile(api, ns, node as never).catch((e: unknown) => e);
    expect(refused).toMatchObject({ key: "errors.forbidden", status: 403 });
  });

  it("an archive's token, posted as a form to its address, answers a zip attachment once", async () => {
    const account = await control.account();
    const api = createApi({ baseUrl: address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false });
    const ns = account.personalId;
    const put = (name: string, text: string) =>
      uploadFile({ api, chunker: nodeChunker(), namespaceId: ns, parentId: ns, file: new File([text], name), signal: new AbortController().signal, onProgress: () => undefined });
    const a = await put("one.txt", "first file");
    const b = await put("two.txt", "second file");
    const answer = await api.check<{ url: string; token: string; infectedSkipped: number }>(
      api.POST("/v1/namespaces/{ns}/archives", { params: { ns }, body: { nodeIds: [a.id, b.id], name: "pair" } }),
    );
    expect(answer.infectedSkipped).toBe(0);
    const post = () => fetch(answer.url, { method: "POST", body: new URLSearchParams({ token: answer.token }) });
    const zip = await post();
    expect(zip.status).toBe(200);
    expect(zip.headers.get("Content-Disposition")).toBe('attachment; filename="pair.zip"');
    const bytes = Buffer.from(await zip.arrayBuffer());
    expect(bytes.subarray(0, 2).toString()).toBe("PK");
    expect(bytes.includes("one.txt") && bytes.includes("two.txt")).toBe(true);
    expect((await post()).status).toBe(401);
    const opened = await api.POST("/v1/namespaces/{ns}/nodes/{id}/opened", { params: { ns, id: a.id } });
    expect(opened.response.status).toBe(204);
  });
});

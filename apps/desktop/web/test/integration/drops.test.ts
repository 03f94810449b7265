import { afterEach, describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import { watchDroppedFiles } from "../../src/bridge/watchers";
import { UploadDestination, uploadToDefaultFolder } from "../../src/upload/defaultFolder";
import { UploadQueue, type UploadItem } from "../../src/upload/queue";
import { installShell, removeShell } from "../fake-shell";
import { nodeChunker } from "../nodeChunker";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);

afterEach(removeShell);

describe("files handed to the program", () => {
  it("waiting files are uploaded to the default folder at start, without an event; refused reads are skipped", async () => {
    const account = await control.account();
    const api = createApi({ baseUrl: address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false });
    const shell = installShell();
    // Handed over before the watcher runs (before sign-in): one too large.
    shell.script("drops_take", { resolve: [{ id: "1", name: "huge.iso", size: 2 ** 31 }, { id: "2", name: "small.txt", size: 5 }] });
    shell.script("drop_read", { reject: "TooLarge" });
    shell.script("drop_read", { resolve: new TextEncoder().encode("hello").buffer });
    const uploaded: UploadItem[] = [];
    const done = new Promise<void>((resolve) => {
      const queue = new UploadQueue(api, nodeChunker(), (item) => {
        uploaded.push(item);
        resolve();
      });
      watchDroppedFiles((files) => uploadToDefaultFolder(api, queue, new UploadDestination(), account.organizationId, files));
    });
    await done;
    expect(uploaded.map((i) => i.name)).toEqual(["small.txt"]);
    expect(shell.calls.filter((c) => c.command === "drop_read").map((c) => c.args)).toEqual([{ id: "1" }, { id: "2" }]);
    const listing = await api.check<{ items: Array<{ name: string; revision?: { mimeType?: string } }> }>(
      api.GET("/v1/namespaces/{ns}/nodes/{id}/children", { params: { ns: account.personalId, id: account.personalId } }),
    );
    expect(listing.items.find((n) => n.name === "small.txt")).toMatchObject({ revision: { mimeType: "application/octet-stream" } });
  });
});

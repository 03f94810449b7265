// The upload queue: files join it and upload at most two at a time through
// uploadFile, each as one item that screens and the uploads panel show.
// Every change replaces `items` as a whole and calls every listener
// synchronously. Runs on the page's script thread.
import type { Api } from "../api/client";
import { DriveError } from "../api/errors";
import type { Chunker } from "../core/chunker";
import { refusalOf, type Refusal } from "./refusal";
import { uploadFile } from "./uploadFile";
import { uuid7 } from "./uuid7";

export type UploadStatus = "queued" | "hashing" | "uploading" | "committing" | "done" | "failed" | "canceled";

export interface UploadItem {
  id: string;
  name: string;
  size: number;
  sent: number;
  status: UploadStatus;
  namespaceId: string;
  parentId: string;
  errorKey?: string;
  refusal?: Refusal;
}

export const isFinished = (item: UploadItem) => item.status === "done" || item.status === "failed" || item.status === "canceled";

const kRunning = 2;

export class UploadQueue {
  items: readonly UploadItem[] = [];
  private readonly files = new Map<string, File>();
  private readonly running = new Map<string, AbortController>();
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly api: Api,
    private readonly chunker: Chunker,
    private readonly onUploaded: (item: UploadItem) => void,
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot = (): readonly UploadItem[] => this.items;

  enqueue(files: readonly File[], namespaceId: string, parentId: string) {
    const added = files.map((file): UploadItem => {
      const item = { id: uuid7(), name: file.name, size: file.size, sent: 0, status: "queued" as const, namespaceId, parentId };
      this.files.set(item.id, file);
      return item;
    });
    this.set([...this.items, ...added]);
    this.pump();
  }

  cancel(id: string) {
    const controller = this.running.get(id);
    if (controller) return controller.abort();
    const item = this.find(id);
    if (item?.status === "queued") this.update(id, { status: "canceled" });
  }

  retry(id: string) {
    const item = this.find(id);
    if (!item || (item.status !== "failed" && item.status !== "canceled")) return;
    this.replace(id, { ...without(item), status: "queued", sent: 0 });
    this.pump();
  }

  clearFinished() {
    const kept = this.items.filter((i) => !isFinished(i));
    for (const id of [...this.files.keys()]) if (!kept.some((i) => i.id === id)) this.files.delete(id);
    this.set(kept);
  }

  dispose() {
    for (const controller of this.running.values()) controller.abort();
  }

  private pump() {
    while (this.running.size < kRunning) {
      const next = this.items.find((i) => i.status === "queued");
      if (!next) return;
      void this.run(next);
    }
  }

  private async run(item: UploadItem) {
    const controller = new AbortController();
    this.running.set(item.id, controller);
    this.update(item.id, { status: "hashing" });
    try {
      await uploadFile({
        api: this.api,
        chunker: this.chunker,
        namespaceId: item.namespaceId,
        parentId: item.parentId,
        file: this.files.get(item.id)!,
        signal: controller.signal,
        onProgress: ({ phase, sent }) => this.update(item.id, { status: phase, sent }),
      });
      this.update(item.id, { status: "done", sent: item.size });
      this.files.delete(item.id);
      const done = this.find(item.id);
      if (done) this.onUploaded(done);
    } catch (e) {
      if (controller.signal.aborted) {
        this.update(item.id, { status: "canceled" });
      } else {
        const failed: Partial<UploadItem> = { status: "failed", errorKey: e instanceof DriveError ? e.key : "errors.generic" };
        const refusal = e instanceof DriveError ? refusalOf(e.problem) : undefined;
        if (refusal) failed.refusal = refusal;
        this.update(item.id, failed);
      }
    } finally {
      this.running.delete(item.id);
      this.pump();
    }
  }

  private find(id: string) {
    return this.items.find((i) => i.id === id);
  }

  private update(id: string, change: Partial<UploadItem>) {
    const item = this.find(id);
    if (item) this.replace(id, { ...item, ...change });
  }

  private replace(id: string, next: UploadItem) {
    this.set(this.items.map((i) => (i.id === id ? next : i)));
  }

  private set(items: readonly UploadItem[]) {
    this.items = items;
    for (const listener of [...this.listeners]) listener();
  }
}

function without(item: UploadItem): UploadItem {
  const { errorKey: _e, refusal: _r, ...rest } = item;
  return rest;
}

// Uploads into the organization's default upload folder, and the page's one
// current upload destination that the uploads panel shows.
import type { Api } from "../api/client";
import type { UploadQueue } from "./queue";

export interface UploadFolder {
  status: string;
  target: { namespaceId: string; nodeId: string; driveKind?: string; driveName?: string; path?: string[]; name?: string };
  folder?: { name?: string };
}

export class UploadDestination {
  private current: UploadFolder | null = null;
  private readonly listeners = new Set<() => void>();

  get = (): UploadFolder | null => this.current;

  set(folder: UploadFolder | null) {
    this.current = folder;
    for (const l of [...this.listeners]) l();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// Reads the folder afresh, records it as the destination and queues the
// files there. A failed read queues nothing.
export async function uploadToDefaultFolder(
  api: Api,
  queue: UploadQueue,
  destination: UploadDestination,
  organizationId: string,
  files: readonly File[],
): Promise<UploadFolder> {
  const folder = await api.check<UploadFolder>(
    api.GET("/v1/organizations/{organizationId}/upload-folder", { params: { organizationId } }),
  );
  destination.set(folder);
  queue.enqueue(files, folder.target.namespaceId, folder.target.nodeId);
  return folder;
}

// Downloading a selection: one file as itself, anything else (several
// items, or a folder) as one zip from the service. Page script thread only.
import type { Api } from "../api/client";
import { downloadArchive, downloadFile } from "../upload/download";
import type { Item } from "./rules";

export type DownloadOutcome = { kind: "file" } | { kind: "zip"; infectedSkipped: number };

export async function downloadSelection(api: Api, namespaceId: string, items: readonly Item[]): Promise<DownloadOutcome> {
  const only = items.length === 1 ? items[0]! : null;
  if (only && only.kind === "file") {
    await downloadFile(api, namespaceId, only);
    return { kind: "file" };
  }
  const infectedSkipped = await downloadArchive(api, namespaceId, items.map((i) => i.id), only?.name ?? "");
  return { kind: "zip", infectedSkipped };
}

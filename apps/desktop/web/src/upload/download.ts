// Downloads through the block gateway: one file's blocks joined into a Blob
// and handed to the browser's save mechanism; several items as an archive
// that the gateway answers to a form post aimed at one hidden frame.
import type { Api } from "../api/client";
import { DriveError } from "../api/errors";
import { blockUrl, getBlock, pool } from "./transfer";

export interface DownloadNode {
  id: string;
  name: string;
  revision?: { id: string; mimeType?: string | null } | null;
}

interface Manifest {
  blocks: Array<{ hash: string; size: number }>;
  gatewayUrl: string;
  transferToken: string;
}

const kInFlight = 4;
const kReleaseMs = 60_000;

// The file's current revision as one Blob of its media type.
export async function fetchFile(api: Api, namespaceId: string, node: DownloadNode): Promise<Blob> {
  if (!node.revision) throw new DriveError("errors.notFound", 404);
  const manifest = await api.check<Manifest>(
    api.GET("/v1/namespaces/{namespaceId}/revisions/{revisionId}/manifest", {
      params: { namespaceId, revisionId: node.revision.id },
      query: { nodeId: node.id },
    }),
  );
  const parts: Blob[] = new Array(manifest.blocks.length);
  await pool(manifest.blocks, kInFlight, async (block, index) => {
    parts[index] = await getBlock(blockUrl(manifest.gatewayUrl, namespaceId, block.hash), manifest.transferToken);
  });
  return new Blob(parts, { type: node.revision.mimeType || "application/octet-stream" });
}

// Hands the bytes to the browser's download under `name`.
export function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), kReleaseMs);
}

// Saves the file under its name, then tells the service it was opened
// (not awaited, failures ignored).
export async function downloadFile(api: Api, namespaceId: string, node: DownloadNode): Promise<void> {
  saveBlob(await fetchFile(api, namespaceId, node), node.name);
  void api
    .POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/opened", { params: { namespaceId, nodeId: node.id } })
    .catch(() => undefined);
}

const kFrameName = "drive-archive-download";

function archiveFrame(): HTMLIFrameElement {
  const found = document.querySelector<HTMLIFrameElement>(`iframe[name="${kFrameName}"]`);
  if (found) return found;
  const frame = document.createElement("iframe");
  frame.name = kFrameName;
  frame.style.display = "none";
  document.body.appendChild(frame);
  return frame;
}

// Starts an archive of several items; answers how many files the archive
// leaves out because malware was found in them.
export async function downloadArchive(api: Api, namespaceId: string, nodeIds: string[], name = ""): Promise<number> {
  const body: Record<string, unknown> = { nodeIds };
  if (name.trim() !== "") body.name = name.trim();
  const answer = await api.check<{ url: string; token: string; infectedSkipped?: number }>(
    api.POST("/v1/namespaces/{namespaceId}/archives", { params: { namespaceId }, body }),
  );
  archiveFrame();
  const form = document.createElement("form");
  form.method = "POST";
  form.action = answer.url;
  form.target = kFrameName;
  form.style.display = "none";
  const field = document.createElement("input");
  field.type = "hidden";
  field.name = "token";
  field.value = answer.token;
  form.appendChild(field);
  document.body.appendChild(form);
  form.submit();
  form.remove();
  return answer.infectedSkipped ?? 0;
}

// Copies an item's short link: asks the service for it (made on first ask)
// and writes its `url` to the clipboard. Resolves whether both worked; page
// script thread.
import type { Api } from "../api/client";

export async function copyItemLink(api: Api, namespaceId: string, nodeId: string): Promise<boolean> {
  try {
    const answer = await api.check(api.POST<{ url: string }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/slug", { params: { namespaceId, nodeId } }));
    await navigator.clipboard.writeText(answer.url);
    return true;
  } catch {
    return false;
  }
}

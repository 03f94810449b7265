// The file screens' shared entries: folder listings, a drive's trash and
// its tags. Every screen and refresh names them through these keys, so a
// refresh reaches each listing however it was read.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

// Listings nest under drive, then folder, then the listing's filters.
export const childrenKeys = {
  all: ["children"] as const,
  drive: (namespaceId: string) => ["children", namespaceId] as const,
  folder: (namespaceId: string, folderId: string, tags: readonly string[] = []) => ["children", namespaceId, folderId, ...tags] as const,
  // One listing: the folder with its tags, archived items in or out, the
  // scope and the order.
  listing: (namespaceId: string, folderId: string, tags: readonly string[], archived: boolean, scope: string, sort: string, order: string) =>
    [...childrenKeys.folder(namespaceId, folderId, tags), archived ? "include" : "exclude", scope, sort, order] as const,
};

export const ancestorKeys = { drive: (namespaceId: string) => ["ancestors", namespaceId] as const };
export const shareKeys = { all: ["shares"] as const, drive: (namespaceId: string) => ["shares", namespaceId] as const };
export const searchKeys = {
  all: ["search"] as const,
  content: (organizationId: string, query: Record<string, string>) => ["search", "content", organizationId, query] as const,
};
export const versionKeys = { all: ["versions"] as const };
export const nodeKeys = {
  all: ["node"] as const,
  // A folder's way up to the drive's root.
  breadcrumb: (namespaceId: string, folderId: string) => ["node", "breadcrumb", namespaceId, folderId] as const,
};
// The comments of one item.
export const commentKeys = { node: (namespaceId: string, nodeId: string) => ["comments", namespaceId, nodeId] as const };
export const previewKeys = {
  all: ["preview"] as const,
  // The preview record of one revision of a drive's file ("" for the current one).
  member: (namespaceId: string, nodeId: string, revisionId?: string) => ["preview", "member", namespaceId, nodeId, revisionId ?? ""] as const,
};
// The text behind a preview address; the address names its revision.
export const previewTextKeys = { of: (url: string) => ["previewText", url] as const };
// The lists of starred, recent and archived items.
export const markedKeys = { favorites: ["favorites"] as const, recent: ["recent"] as const, archived: ["archived"] as const };

export const trashKeys = {
  all: ["trash"] as const,
  drive: (namespaceId: string) => ["trash", namespaceId] as const,
};

// The home screen's cards and the people lists, refreshed after an upload.
export const homeKeys = { all: ["home"] as const };
export const peopleKeys = { all: ["people"] as const };

export interface DriveTag {
  id: string;
  name: string;
}

// Disabled until the drive is known.
export function tagsQuery(api: Api, namespaceId: string | undefined) {
  return queryOptions({
    queryKey: ["tags", namespaceId ?? ""] as const,
    enabled: Boolean(namespaceId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: DriveTag[] }>("/v1/namespaces/{namespaceId}/tags", { params: { namespaceId: namespaceId! }, signal })),
  });
}

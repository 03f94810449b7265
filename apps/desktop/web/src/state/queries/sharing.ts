// What the sharing screens and dialogs read: who has access to an item, its
// public links, the people and groups to pick from, what is shared with and
// by the user, short links and file requests. A drive's share entries nest
// under `shareKeys.drive`, so a change in the drive refreshes them. The
// record types belong to the sharing screens, which name them as `T`.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import { nodeKeys, shareKeys } from "./files";

export type GranteeKind = "people" | "groups";

// People or groups with access to one item.
export function shareAccessQuery<T>(api: Api, kind: GranteeKind, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: [...shareKeys.drive(namespaceId), kind, nodeId] as const,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: T[] }>(`/v1/namespaces/{namespaceId}/nodes/{nodeId}/${kind}`, { params: { namespaceId, nodeId }, signal })),
  });
}

// The public links of one item.
export function itemLinksQuery<T>(api: Api, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: [...shareKeys.drive(namespaceId), "links", nodeId] as const,
    queryFn: ({ signal }) => api.check(api.GET<{ items: T[] }>("/v1/namespaces/{namespaceId}/shares", { params: { namespaceId }, query: { nodeId }, signal })),
  });
}

// What the user shares in one drive with people, with groups and through links.
export function sharedByMeQuery<P, G, L>(api: Api, namespaceId: string) {
  return queryOptions({
    queryKey: [...shareKeys.drive(namespaceId), "byMe"] as const,
    queryFn: async ({ signal }) => {
      const get = <T>(path: string) => api.check(api.GET<{ items: T[] }>(path, { params: { namespaceId }, signal }));
      const [people, groups, links] = await Promise.all([
        get<P>("/v1/namespaces/{namespaceId}/people-shares"),
        get<G>("/v1/namespaces/{namespaceId}/group-shares"),
        get<L>("/v1/namespaces/{namespaceId}/shares"),
      ]);
      return { people: people.items, groups: groups.items, links: links.items };
    },
  });
}

// People or groups of an organization matching a search; disabled while it is empty.
export function granteesQuery<T>(api: Api, organizationId: string, kind: GranteeKind, search: string) {
  const q = search.trim();
  return queryOptions({
    queryKey: ["grantees", organizationId, kind, q] as const,
    enabled: q !== "",
    queryFn: ({ signal }) => api.check(api.GET<{ items: T[] }>(`/v1/organizations/{organizationId}/${kind}`, { params: { organizationId }, query: { q }, signal })),
  });
}

export interface SharedWithMeFilter {
  q?: string;
  kind?: "folder" | "file";
  sharedBy?: string;
}

export const sharedWithMeKeys = { all: ["sharedWithMe"] as const };

// Keeps the previous answer on show while a new filter loads.
export function sharedWithMeQuery<T>(api: Api, filter: SharedWithMeFilter = {}) {
  return queryOptions({
    queryKey: [...sharedWithMeKeys.all, filter] as const,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: T[]; sharers?: Array<{ id: string; name: string }> }>("/v1/shared-with-me", { query: { ...filter }, signal })),
    placeholderData: (previous) => previous,
  });
}

// The nodes of one drive the shared item screen fetched.
export const driveNodeKeys = (namespaceId: string) => [...nodeKeys.all, namespaceId] as const;

// One node of a drive, as the shared item screen browses it.
export function sharedNodeQuery<T>(api: Api, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: [...driveNodeKeys(namespaceId), nodeId] as const,
    queryFn: ({ signal }) => api.check(api.GET<T>("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId, nodeId }, signal })),
  });
}

// The folders from a shared root down to `folderId`; `walk` fetches them
// node by node. Disabled at the root itself.
export function sharedBreadcrumbQuery<T>(namespaceId: string, rootId: string, folderId: string | undefined, walk: (signal: AbortSignal) => Promise<T>) {
  return queryOptions({
    queryKey: [...driveNodeKeys(namespaceId), "sharedBreadcrumb", rootId, folderId ?? ""] as const,
    enabled: Boolean(folderId && folderId !== rootId),
    queryFn: ({ signal }) => walk(signal),
  });
}

// A short link, resolved once: a failure is shown, not retried.
export function shortLinkQuery<T>(api: Api, slug: string) {
  return queryOptions({
    queryKey: ["shortLink", slug] as const,
    retry: false,
    queryFn: ({ signal }) => api.check(api.GET<T>("/v1/links/{slug}", { params: { slug }, signal })),
  });
}

export const fileRequestKeys = { all: ["fileRequests"] as const };

// Disabled until the organization is known.
export function fileRequestsQuery<T>(api: Api, organizationId: string | undefined, status: "open" | "closed" | "all") {
  return queryOptions({
    queryKey: [...fileRequestKeys.all, organizationId ?? "", status] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: T[] }>("/v1/organizations/{organizationId}/file-requests", { params: { organizationId: organizationId! }, query: { status }, signal })),
  });
}

// The files one request received, newest first, in pages of 50.
export function receivedFilesQuery<T>(api: Api, namespaceId: string, requestId: string) {
  return infiniteQueryOptions({
    queryKey: [...fileRequestKeys.all, "received", namespaceId, requestId] as const,
    initialPageParam: null as string | null,
    getNextPageParam: (last: { items: T[]; nextPageToken?: string }) => last.nextPageToken ?? null,
    queryFn: ({ pageParam, signal }) =>
      api.check(api.GET<{ items: T[]; nextPageToken?: string }>("/v1/namespaces/{namespaceId}/file-requests/{requestId}/uploads", {
        params: { namespaceId, requestId }, signal, query: pageParam ? { limit: "50", pageToken: pageParam } : { limit: "50" },
      })),
  });
}

// The list screens' reads and their item actions: starred, recent, archived
// and found items, team drives, and star, archive and copy for one item or
// a selection (bulk calls in chunks of 100, one after another). Called from
// the page's script thread only.
import { useInfiniteQuery, useQuery, type QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import type { Api } from "../api/client";
import { useDriveApp } from "../state/context";
import { runBulk, thumbnailDelay, type BulkSummary, type Item } from "./rules";
import { kListPage } from "./lists";
import { teamDriveMembersQuery, teamDrivesQuery } from "../state/queries/teamDrives";
import { searchKeys } from "../state/queries/files";
import { markedListKeys } from "../state/queries/refresh";

export interface Row {
  item: Item;
  namespaceId: string;
  starredAt?: string;
  reason?: "opened" | "modified";
  at?: string;
  snippet?: string;
}

interface Paged<T> {
  items: T[];
  nextPageToken?: string | null;
}

type Pending = ReadonlyArray<{ thumbnailPending?: boolean }> | undefined;

// Per listing key: the refetches made for pending thumbnails, and the answer
// the last delay was worked out for.
const thumbnailRefetches = new Map<string, { done: number; answeredAt: number; delay: number | false }>();

// The refetch delay of a listing that holds pending thumbnails: 5, 15 and
// 45 s, then none; the count starts afresh when the key changes (`reset`).
// The query asks on every render: each answer (`answeredAt`) counts once,
// and its items are read only the first time.
export function pendingThumbnails(id: string, answeredAt: number, items: () => Pending): number | false {
  const last = thumbnailRefetches.get(id);
  if (last?.answeredAt === answeredAt) return last.delay;
  const done = last?.done ?? 0;
  const delay = items()?.some((i) => i.thumbnailPending) ? (thumbnailDelay(done) ?? false) : false;
  thumbnailRefetches.set(id, { done: delay === false ? done : done + 1, answeredAt, delay });
  return delay;
}

export function useThumbnailReset(id: string): void {
  useEffect(() => {
    thumbnailRefetches.delete(id);
  }, [id]);
}

// A list read page after page of 50, with the thumbnail refetch.
function usePagedRows(key: readonly unknown[], enabled: boolean, fetchPage: (api: Api, token: string | undefined, signal: AbortSignal) => Promise<Paged<Row>>) {
  const { api } = useDriveApp();
  const id = JSON.stringify(key);
  useThumbnailReset(id);
  return useInfiniteQuery({
    queryKey: key,
    enabled,
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last: Paged<Row>) => last.nextPageToken ?? undefined,
    queryFn: ({ pageParam, signal }) => fetchPage(api, pageParam, signal),
    refetchInterval: (query) => pendingThumbnails(id, query.state.dataUpdatedAt, () => query.state.data?.pages.flatMap((p) => p.items.map((r) => r.item))),
  });
}

export function useFavorites(organizationId: string | undefined) {
  return usePagedRows(["favorites", organizationId ?? ""], Boolean(organizationId), (api, pageToken, signal) =>
    api.check(api.GET<Paged<Row>>("/v1/favorites", { query: { organizationId, pageToken, limit: kListPage }, signal })));
}

export function useRecent(organizationId: string | undefined, type: string, reason: string) {
  return usePagedRows(["recent", organizationId ?? "", type, reason], Boolean(organizationId), (api, pageToken, signal) =>
    api.check(api.GET<Paged<Row>>("/v1/home/recent", {
      query: { organizationId, pageToken, limit: kListPage, ...(type ? { type } : {}), ...(reason ? { reason } : {}) },
      signal,
    })));
}

export function useArchived(namespaceId: string | undefined) {
  return usePagedRows(["archived", namespaceId ?? ""], Boolean(namespaceId), async (api, pageToken, signal) => {
    const page = await api.check(api.GET<Paged<Item>>("/v1/namespaces/{namespaceId}/archived", { params: { namespaceId }, query: { pageToken, limit: kListPage }, signal }));
    return { items: page.items.map((item) => ({ item, namespaceId: namespaceId! })), nextPageToken: page.nextPageToken ?? null };
  });
}

export function useNameSearch(namespaceId: string | undefined, query: Record<string, unknown>, enabled: boolean) {
  return usePagedRows(["search", "name", namespaceId ?? "", query], enabled && Boolean(namespaceId), async (api, pageToken, signal) => {
    const page = await api.check(api.GET<Paged<Item>>("/v1/namespaces/{namespaceId}/search", { params: { namespaceId }, query: { ...query, pageToken }, signal }));
    return { items: page.items.map((item) => ({ item, namespaceId: namespaceId! })), nextPageToken: page.nextPageToken ?? null };
  });
}

export interface ContentAnswer {
  available?: boolean;
  reason?: string;
  items?: Row[];
}

export function useContentSearch(organizationId: string | undefined, query: Record<string, string>, enabled: boolean) {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: searchKeys.content(organizationId ?? "", query),
    enabled: enabled && Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<ContentAnswer>("/v1/organizations/{organizationId}/search/content", { params: { organizationId }, query, signal })),
  });
}

export function useTeamDrives(organizationId: string | undefined) {
  return useQuery(teamDrivesQuery(useDriveApp().api, organizationId));
}

export function useTeamDriveMembers(organizationId: string | undefined, drive: string | undefined) {
  return useQuery(teamDriveMembersQuery(useDriveApp().api, organizationId, drive));
}

export type Mark = "favorite" | "archive";
type Target = { id: string; namespaceId: string; name: string };

// Sets or clears a star or the archive flag: one item through its own call
// (a refusal throws), several through the bulk calls.
export async function setMark(api: Api, organizationId: string, mark: Mark, items: readonly Target[], on: boolean): Promise<BulkSummary> {
  if (items.length === 1) {
    const item = items[0]!;
    const path = mark === "favorite" ? "/v1/namespaces/{namespaceId}/nodes/{nodeId}/favorite" : "/v1/namespaces/{namespaceId}/nodes/{nodeId}/archive";
    const params = { params: { namespaceId: item.namespaceId, nodeId: item.id } };
    await api.check(on ? api.PUT(path, params) : api.DELETE(path, params));
    return { total: 1, done: 1, unchanged: 0, failed: 0, reasons: [] };
  }
  const path = mark === "favorite" ? "/v1/organizations/{organizationId}/bulk/favorites" : "/v1/organizations/{organizationId}/bulk/archive";
  return runBulk(items, async (chunk) => {
    const body = { items: chunk.items.map((i) => ({ namespaceId: i.namespaceId, nodeId: i.id })), [mark === "favorite" ? "favorite" : "archived"]: on };
    const answer = await api.check(api.POST<{ results: Array<{ status?: string; reason?: string }> }>(path, { params: { organizationId }, body }));
    return answer.results;
  });
}

// Copies each item into `parentId`, one after another; stops at the first
// refusal, which it throws.
export async function copyItems(api: Api, namespaceId: string, items: readonly Item[], parentId: string): Promise<void> {
  for (const item of items) {
    await api.check(api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/copy", { params: { namespaceId, nodeId: item.id }, body: { id: crypto.randomUUID(), parentId } }));
  }
}

// What a star or archive change leaves stale.
export function refreshLists(queries: QueryClient): void {
  for (const queryKey of markedListKeys) void queries.invalidateQueries({ queryKey });
}

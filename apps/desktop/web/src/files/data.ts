// The file screens' cached reads and the preview fetches: folder listings
// (every page, shown as they come on a first fetch), nodes, the preview
// record with its gateway registration, and preview texts. Called from the page's script thread only.
import { useQuery, type UseQueryResult } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import type { Api } from "../api/client";
import { answerError, networkError } from "../api/errors";
import { useDriveApp } from "../state/context";
import { pollWhileShown } from "../state/pollWhileShown";
import { useNamespaces, useOrganizations } from "../state/queries/common";
import { childrenKeys, previewKeys, previewTextKeys, tagsQuery } from "../state/queries/files";
import { currentDrive, currentOrganization, parseTeamDrives, type Drive } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { pendingThumbnails, useThumbnailReset } from "./listData";
import { publishPartial, usePartial } from "./partialListing";
import { itemOrder, kPageSize, listAll, mergePage, type Item, type Scope, type SortKey, type SortOrder } from "./rules";
import { kPreviewDropMs, kPreviewFreshMs, pollDelay, type PreviewRecord } from "./preview/rules";

export function rootOf(drive: Drive): string {
  return typeof drive.rootNodeId === "string" ? drive.rootNodeId : drive.id;
}

// The drive the file screens show: the route's, else the current one.
export function useScreenDrive(routeDrive?: string): { drive: Drive | null; loading: boolean; failed: boolean; retry: () => void } {
  const drives = useNamespaces();
  const orgs = useOrganizations();
  const org = currentOrganization(orgs.data, readKey(local, "drive.organization"));
  const fromRoute = routeDrive ? drives.data?.find((d) => d.id === routeDrive) : undefined;
  const drive = fromRoute ?? currentDrive(drives.data, org, parseTeamDrives(readKey(local, "drive.teamDrive")));
  return {
    drive,
    loading: drives.isPending || orgs.isPending,
    failed: drives.isError || orgs.isError,
    retry: () => void Promise.all([drives.refetch(), orgs.refetch()]),
  };
}

export interface Listing {
  query: UseQueryResult<Item[]>;
  // The answer once the query holds one; before that, on a first fetch,
  // the pages merged so far (undefined until the first page is in).
  items: Item[] | undefined;
}

export interface ListingOptions {
  tags?: readonly string[];
  archived?: boolean;
  scope?: Scope;
  sort?: SortKey;
  order?: SortOrder;
}

// The folder's items of the scope, folders first and in the sort's order;
// with `tags`, only those carrying every one of them; archived items only
// when asked. Each page is
// merged into the list while the next page is on its way, so the last page
// costs its own merge, m·log n comparisons. A first fetch shows the pages
// merged so far; a refetch keeps the last answer on show until the new one
// is whole.
export function useChildren(namespaceId: string | undefined, folderId: string | undefined, options: ListingOptions = {}): Listing {
  const { api } = useDriveApp();
  const { tags = [], archived = false, scope = "all", sort = "name", order = "asc" } = options;
  const key = childrenKeys.listing(namespaceId ?? "", folderId ?? "", tags, archived, scope, sort, order);
  const id = key.join("/");
  useThumbnailReset(id);
  const query = useQuery<Item[]>({
    queryKey: key,
    enabled: Boolean(namespaceId && folderId),
    refetchInterval: (query) => pendingThumbnails(id, query.state.dataUpdatedAt, () => query.state.data),
    queryFn: async ({ signal, client }) => {
      const shows = client.getQueryData(key) === undefined;
      const compare = itemOrder(new Intl.Collator(), sort, order);
      let sorted: Item[] = [];
      let arrived: Item[] = [];
      const merge = () => {
        sorted = mergePage(sorted, arrived, compare);
        arrived = [];
      };
      try {
        await listAll<Item>(async (pageToken) => {
          const answer = api.check(
            api.GET<{ items: Item[]; nextPageToken?: string }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/children", {
              params: { namespaceId, nodeId: folderId },
              query: [
                ["scope", scope], ["sort", sort], ["order", order], ["archived", archived ? "include" : "exclude"], ["pageToken", pageToken], ["limit", kPageSize],
                ...tags.map((tag) => ["tag", tag] as const),
              ],
              signal,
            }),
          );
          if (arrived.length > 0) {
            merge();
            if (shows) publishPartial(id, sorted);
          }
          const page = await answer;
          arrived = page.items;
          return page;
        });
      } catch (e) {
        if (shows) publishPartial(id, undefined);
        throw e;
      }
      merge();
      return sorted;
    },
  });
  const partial = usePartial(id);
  const answered = query.data !== undefined;
  useEffect(() => {
    if (answered) publishPartial(id, undefined);
  }, [answered, id]);
  return { query, items: query.data ?? partial };
}

export function useDriveTags(namespaceId: string | undefined) {
  return useQuery(tagsQuery(useDriveApp().api, namespaceId));
}

export function fetchNode(api: Api, namespaceId: string, nodeId: string, signal?: AbortSignal): Promise<Item> {
  return api.check(api.GET<Item>("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId, nodeId }, ...(signal ? { signal } : {}) }));
}

async function plainFetch(url: string, init?: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch {
    throw networkError();
  }
}

const failure = answerError;

// Requests 1 and 2: the record, then its registration with the gateway.
export async function fetchPreview(api: Api, namespaceId: string, nodeId: string, revisionId?: string): Promise<PreviewRecord> {
  const record = await api.check(
    api.GET<PreviewRecord>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/preview", {
      params: { namespaceId, nodeId },
      ...(revisionId ? { query: { revisionId } } : {}),
    }),
  );
  if (record.status === "ready" && record.manifestToken && record.gatewayUrl) {
    const response = await plainFetch(`${record.gatewayUrl.replace(/\/$/, "")}/v1/previews`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ token: record.manifestToken }),
    });
    if (!response.ok) throw await failure(response);
  }
  return record;
}

// First time each source was seen preparing, for the page's life.
const firstPreparing = new Map<string, number>();


export function usePreview(namespaceId: string, nodeId: string, revisionId?: string, enabled = true) {
  const { api } = useDriveApp();
  const key = previewKeys.member(namespaceId, nodeId, revisionId);
  const id = key.join("/");
  return useQuery({
    queryKey: key,
    enabled: enabled && nodeId !== "",
    queryFn: async () => {
      const record = await fetchPreview(api, namespaceId, nodeId, revisionId);
      if (record.status === "preparing" && !firstPreparing.has(id)) firstPreparing.set(id, Date.now());
      return record;
    },
    retry: false,
    staleTime: kPreviewFreshMs,
    gcTime: kPreviewDropMs,
    refetchInterval: (query) => pollDelay(query.state.data?.status, firstPreparing.get(id), Date.now()),
  });
}

export interface PreviewText {
  text: string;
  encoding: string | null;
  truncated: boolean;
}

export class PreviewTextError extends Error {
  constructor(readonly status: number | undefined, readonly code: string | undefined) {
    super("preview text");
  }
}

// Request 3: the text of a preview address, without the session.
export async function fetchPreviewText(url: string): Promise<PreviewText> {
  let response: Response;
  try {
    response = await fetch(url);
  } catch {
    throw new PreviewTextError(undefined, undefined);
  }
  if (!response.ok) {
    const error = await failure(response);
    throw new PreviewTextError(response.status, error.code);
  }
  return {
    text: await response.text(),
    encoding: response.headers.get("X-Preview-Encoding"),
    truncated: response.headers.get("X-Preview-Truncated") === "true",
  };
}

export function usePreviewText(url: string | undefined) {
  return useQuery({
    queryKey: previewTextKeys.of(url ?? ""),
    enabled: Boolean(url),
    queryFn: () => fetchPreviewText(url!),
    retry: false,
    staleTime: kPreviewFreshMs,
  });
}

// The current time, ticking every `ms` while `on` and the document is shown
// (at once when it is shown again).
export function useNow(on: boolean, ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (!on) return;
    return pollWhileShown(() => setNow(Date.now()), ms);
  }, [on, ms]);
  return now;
}

// What the program's sync manager answers for the sync screens (drives,
// exclusions, free space, notices, bandwidth, files on demand, overlays,
// the engine's information) and the folder listings of the choice of what
// syncs, which the service answers. The native ones are disabled outside
// the program.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import type { SyncService } from "../../bridge/services";

export interface ListedFolder {
  id: string;
  name: string;
  size: number;
  hasFolders: boolean;
}

export interface FolderListing {
  folders: ListedFolder[];
  size?: number;
  nextPageToken?: string;
}

export const syncKeys = {
  drives: ["sync-drives"] as const,
  freeSpace: ["sync-free-space"] as const,
  exclusions: ["sync-exclusions"] as const,
  notices: ["sync-drive-notices"] as const,
};

export function syncDrivesQuery(sync: SyncService | undefined) {
  return queryOptions({ queryKey: syncKeys.drives, queryFn: () => sync!.drives(), enabled: Boolean(sync) });
}

export function syncFreeSpaceQuery(sync: SyncService | undefined) {
  return queryOptions({ queryKey: syncKeys.freeSpace, queryFn: () => sync!.freeSpace(), refetchInterval: 30_000, enabled: Boolean(sync) });
}

export function syncExclusionsQuery(sync: SyncService | undefined, namespaceId: string) {
  return queryOptions({ queryKey: [...syncKeys.exclusions, namespaceId] as const, queryFn: () => sync!.exclusions(namespaceId), enabled: Boolean(sync) });
}

// Once per visit: the drives newly found, acknowledged as they are read.
// Never stale while shown; the screen removes it when it is left.
export function syncNoticesQuery(sync: SyncService | undefined) {
  return queryOptions({
    queryKey: syncKeys.notices,
    queryFn: async () => {
      const view = await sync!.drives();
      const ids = view.drives.filter((d) => d.notice).map((d) => d.namespaceId);
      if (ids.length) await sync!.dismissNotices(ids).catch(() => undefined);
      return ids;
    },
    enabled: Boolean(sync),
    staleTime: Infinity,
    gcTime: 0,
  });
}

// One folder's subfolders, page by page, kept for a minute.
export function syncFoldersQuery(api: Api, namespaceId: string, folderId: string) {
  return infiniteQueryOptions({
    queryKey: ["sync-folders", namespaceId, folderId] as const,
    queryFn: ({ pageParam, signal }) =>
      api.check(api.GET<FolderListing>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/folders", {
        params: { namespaceId, nodeId: folderId }, query: pageParam ? { pageToken: pageParam } : {}, signal,
      })),
    initialPageParam: "",
    getNextPageParam: (last) => last.nextPageToken || undefined,
    staleTime: 60_000,
  });
}

export function bandwidthQuery(sync: SyncService | undefined) {
  return queryOptions({ queryKey: ["bandwidth"] as const, queryFn: () => sync!.bandwidth(), enabled: Boolean(sync?.bandwidth) });
}

// The screen sets how often it is asked again while a move is under way.
export function streamingQuery(sync: SyncService | undefined) {
  return queryOptions({ queryKey: ["sync-streaming"] as const, queryFn: () => sync!.streaming(), enabled: Boolean(sync) });
}

export function overlaysQuery(sync: SyncService | undefined) {
  return queryOptions({ queryKey: ["sync-overlays"] as const, queryFn: () => sync!.overlays(), enabled: Boolean(sync?.overlays && sync?.setOverlays) });
}

// The engine's version and data folder; asked once per run.
export function coreInfoQuery(coreInfo: () => Promise<unknown>) {
  return queryOptions({ queryKey: ["coreInfo"] as const, queryFn: () => coreInfo(), staleTime: Infinity });
}

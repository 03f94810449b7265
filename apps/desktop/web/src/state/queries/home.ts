// The home screen's own entries, nested under the home key that an upload
// refreshes: the organization's activity in pages, and its storage usage
// (the member's own and the organization's).
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import { homeKeys } from "./files";

export interface ActivityEntry {
  id: string;
  action: string;
  at?: string;
  name: string;
  nodeId: string;
  kind?: "file" | "folder";
  namespaceId: string;
}

export interface Usage {
  scope?: "member" | "organization";
  used?: number;
  limit?: number;
  warningLevel?: number;
}

// Disabled until the organization is known.
export function homeActivityQuery(api: Api, organizationId: string | undefined, pageSize: number) {
  return infiniteQueryOptions({
    queryKey: [...homeKeys.all, "activity", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last: { nextPageToken?: string | null }) => last.nextPageToken ?? undefined,
    queryFn: ({ pageParam, signal }) => api.check(api.GET<{ items: ActivityEntry[]; nextPageToken?: string | null }>("/v1/home/activity", {
      query: { organizationId, limit: pageSize, pageToken: pageParam }, signal,
    })),
  });
}

// The member's own usage, or the organization's. Disabled until the
// organization is known.
export function usageQuery(api: Api, organizationId: string | undefined, whose: "me" | "organization") {
  return queryOptions({
    queryKey: [...homeKeys.all, "usage", organizationId ?? "", whose] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<Usage>(whose === "me" ? "/v1/organizations/{organizationId}/usage/me" : "/v1/organizations/{organizationId}/usage", { params: { organizationId: organizationId! }, signal })),
  });
}

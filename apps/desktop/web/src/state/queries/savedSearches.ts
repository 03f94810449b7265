// An organization's saved searches, as the search screen and the command
// palette list them.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface SavedSearch {
  id: string;
  name: string;
  scope: "user" | "organization";
  pinned: boolean;
  namespaceId: string;
  query: Record<string, unknown>;
  mine?: boolean;
}

export const savedSearchKeys = { all: ["savedSearches"] as const };

// Disabled until the organization is known.
export function savedSearchesQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: [...savedSearchKeys.all, organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    staleTime: 30_000,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: SavedSearch[] }>("/v1/organizations/{organizationId}/saved-searches", { params: { organizationId: organizationId! }, signal })),
  });
}

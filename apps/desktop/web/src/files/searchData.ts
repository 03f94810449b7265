// The search screen's reads beyond the results: the organization's saved
// searches with their changes, and the service's suggestions for the
// typed text. Called from the page's script thread only.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import type { Api } from "../api/client";
import { useDriveApp } from "../state/context";
import { savedSearchesQuery, savedSearchKeys } from "../state/queries/savedSearches";
import { suggestionsQuery } from "../state/queries/search";

export function useSavedSearches(organizationId: string | undefined) {
  return useQuery(savedSearchesQuery(useDriveApp().api, organizationId));
}

export type SavedChange = { kind: "create"; name: string; scope: "user" | "organization"; namespaceId: string; query: Record<string, unknown> }
  | { kind: "update"; id: string; name?: string; pinned?: boolean }
  | { kind: "delete"; id: string };

// Sends one change (a refusal throws) and refreshes the list.
export function useSavedChange(organizationId: string | undefined) {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  return async (change: SavedChange) => {
    await sendSaved(api, organizationId!, change);
    await queries.invalidateQueries({ queryKey: savedSearchKeys.all });
  };
}

function sendSaved(api: Api, organizationId: string, change: SavedChange): Promise<unknown> {
  if (change.kind === "create") {
    const { kind: _kind, ...body } = change;
    return api.check(api.POST("/v1/organizations/{organizationId}/saved-searches", { params: { organizationId }, body }));
  }
  const params = { params: { organizationId, savedSearchId: change.id } };
  if (change.kind === "delete") return api.check(api.DELETE("/v1/organizations/{organizationId}/saved-searches/{savedSearchId}", params));
  const { kind: _kind, id: _id, ...body } = change;
  return api.check(api.PATCH("/v1/organizations/{organizationId}/saved-searches/{savedSearchId}", { ...params, body }));
}

export function useSuggestions(organizationId: string | undefined, typed: string) {
  return useQuery(suggestionsQuery(useDriveApp().api, organizationId, typed));
}

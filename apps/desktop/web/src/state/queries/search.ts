// The service's search helpers the search screen and the command palette
// share: suggestions for the typed text, and the quick search of one drive
// (the palette's files, or the drive's last modified files without a
// query). Both nest under the search results' key, so a change that
// refreshes search results refreshes them too.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import { searchKeys } from "./files";

// A past query, or a tag, that matches the typed text.
export interface SearchSuggestion {
  id?: string;
  query?: string;
  tag?: { id: string; name: string };
}

export interface QuickFound {
  id: string;
  name: string;
  kind: "file" | "folder";
  parentId?: string | null;
}

// Disabled until the organization is known and something is typed.
export function suggestionsQuery(api: Api, organizationId: string | undefined, typed: string) {
  const q = typed.trim();
  return queryOptions({
    queryKey: [...searchKeys.all, "suggestions", organizationId ?? "", q] as const,
    enabled: Boolean(organizationId) && q !== "",
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: SearchSuggestion[] }>("/v1/organizations/{organizationId}/search/suggestions", { params: { organizationId: organizationId! }, query: { q }, signal })),
  });
}

// The first 6 items of the drive for the query; without one, the drive's
// 50 items changed last, enough to find its 6 last files among folders.
// Disabled until the drive is known.
export function quickSearchQuery(api: Api, namespaceId: string | undefined, typed: string) {
  const q = typed.trim();
  return queryOptions({
    queryKey: [...searchKeys.all, "quick", namespaceId ?? "", q] as const,
    enabled: Boolean(namespaceId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: QuickFound[] }>("/v1/namespaces/{namespaceId}/search", {
        params: { namespaceId: namespaceId! }, query: q ? { q, limit: 6 } : { sort: "modified", limit: 50 }, signal,
      })),
  });
}

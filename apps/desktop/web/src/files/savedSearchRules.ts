// Saved searches: their order (pinned first, then by name, then by id),
// what a search route keeps when saved, and the route that runs one (the
// saved members re-read as a route, so a stored record cannot carry
// anything a typed address could not).
import { parseRoute, routePath, type Route } from "../routes/routes";
import type { SavedSearch } from "../state/queries/savedSearches";

export type { SavedSearch };

type SearchRoute = Extract<Route, { name: "search" }>;

export function orderSaved(list: readonly SavedSearch[]): SavedSearch[] {
  return [...list].sort((a, b) => {
    if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
    if (a.name !== b.name) return a.name < b.name ? -1 : 1;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
}

// The members of a search route worth keeping: everything but the drive,
// which the record names on its own.
export function savedQuery(route: SearchRoute): Record<string, unknown> {
  const { name: _name, drive: _drive, ...rest } = route;
  return rest;
}

// The search a saved record runs, in the drive it names.
export function savedRoute(saved: SavedSearch): SearchRoute {
  const candidate = { ...saved.query, name: "search", drive: saved.namespaceId } as SearchRoute;
  const [path, query] = routePath(candidate).split("?");
  const route = parseRoute(path ?? "/search", query ?? "");
  return route.name === "search" ? route : { name: "search", drive: saved.namespaceId };
}

// Service suggestions other than the text already typed.
export function otherSuggestions<T extends { query?: string }>(items: readonly T[], typed: string): T[] {
  const text = typed.trim();
  return items.filter((s) => typeof s.query === "string" && s.query.trim() !== "" && s.query.trim() !== text);
}

// The palette's entries for a query, in their groups' order: "search" for a
// typed query; the service's "suggestions" (a query equal to the typed text
// left out); "saved" searches (pinned first, then by name, then by id; the
// pinned ones for an empty query, else those whose name matches; at most 5);
// "files" of the current drive for the query, or "recent" files for an
// empty one (at most 6); then every sidebar page and section without pages
// (the staff console only for staff) and the actions, kept when their
// translated label matches. Pure; any thread.
import { kSections } from "../state/sections";
import type { Route, RouteName } from "../routes/routes";
import { orderSaved, type SavedSearch } from "../files/savedSearchRules";
import { labelMatches, kMaxQuery, normalise } from "./match";

export type { SavedSearch };

export type Action = "toggleTheme" | "switchLanguage" | "uploadFiles";

import type { QuickFound as FoundFile, SearchSuggestion as Suggestion } from "../state/queries/search";

export type { FoundFile, Suggestion };

export interface PaletteData {
  suggestions?: readonly Suggestion[];
  saved?: readonly SavedSearch[];
  files?: readonly FoundFile[];
  // The current drive (its id and root) that found files belong to.
  drive?: { id: string; rootId: string };
  // Whether "Upload files" is offered.
  canUpload?: boolean;
}

export type Entry =
  | { id: string; group: "search" | "suggestions" | "files" | "recent" | "pages"; label: string; run: { kind: "route"; route: Route } }
  | { id: string; group: "saved"; label: string; run: { kind: "saved"; search: SavedSearch } }
  | { id: string; group: "actions"; label: string; run: { kind: "action"; action: Action } };

export const kMaxSaved = 5;
export const kMaxFiles = 6;

// Where a found item opens: its folder (the drive root without `nodeId`)
// with the item selected and, for a file, previewed.
export function foundRoute(item: FoundFile, drive: { id: string; rootId: string }): Route {
  const folder = item.parentId && item.parentId !== drive.rootId ? { nodeId: item.parentId } : {};
  return { name: "files", drive: drive.id, ...folder, select: item.id, ...(item.kind === "file" ? { preview: item.id } : {}) };
}

export function paletteEntries(query: string, translate: (key: string, values?: Record<string, unknown>) => string, staff: boolean, data: PaletteData = {}): Entry[] {
  const q = query.slice(0, kMaxQuery);
  const typed = q.trim();
  const out: Entry[] = [];
  if (typed) out.push({ id: "search", group: "search", label: translate("commandPalette.searchFor", { query: typed }), run: { kind: "route", route: { name: "search", q: typed } } });
  for (const s of data.suggestions ?? []) {
    if (s.tag) out.push({ id: `tag:${s.tag.id}`, group: "suggestions", label: `#${s.tag.name}`, run: { kind: "route", route: { name: "search", tags: [s.tag.id] } } });
    else if (s.query && normalise(s.query.trim()) !== normalise(typed)) out.push({ id: `query:${s.query}`, group: "suggestions", label: s.query, run: { kind: "route", route: { name: "search", q: s.query } } });
  }
  const saved = orderSaved(data.saved ?? []).filter((s) => (typed ? labelMatches(s.name, q) : s.pinned)).slice(0, kMaxSaved);
  for (const s of saved) out.push({ id: `saved:${s.id}`, group: "saved", label: s.name, run: { kind: "saved", search: s } });
  if (data.drive) {
    const drive = data.drive;
    const files = (typed ? (data.files ?? []) : (data.files ?? []).filter((f) => f.kind === "file")).slice(0, kMaxFiles);
    for (const f of files) out.push({ id: `file:${f.id}`, group: typed ? "files" : "recent", label: f.name, run: { kind: "route", route: foundRoute(f, drive) } });
  }
  const seen = new Set<RouteName>();
  const page = (route: RouteName, key: string) => {
    if (seen.has(route)) return;
    seen.add(route);
    const label = translate(key);
    if (labelMatches(label, q)) out.push({ id: `page:${route}`, group: "pages", label, run: { kind: "route", route: { name: route } as Route } });
  };
  for (const s of kSections) {
    if (s.staffOnly && !staff) continue;
    if (s.pages.length === 0) page(s.route, s.label);
    for (const p of s.pages) page(p.route, p.label);
  }
  const actions: Array<[Action, string]> = [
    ...(data.canUpload ? [["uploadFiles", "commandPalette.uploadFiles"] as [Action, string]] : []),
    ["toggleTheme", "app.toggleTheme"],
    ["switchLanguage", "app.switchLanguage"],
  ];
  for (const [action, key] of actions) {
    const label = translate(key);
    if (labelMatches(label, q)) out.push({ id: `action:${action}`, group: "actions", label, run: { kind: "action", action } });
  }
  return out;
}

// Whether a role in the personal drive lets the user upload from the palette.
export const roleMayUpload = (role: unknown) => role !== "viewer" && role !== "commenter";

// The entry Enter runs before the arrows move: for a typed query the first
// page or action it matches (typing "trash" opens the Trash page rather
// than searching for the word), else the first entry.
export function defaultEntry(entries: readonly Entry[], query: string): number {
  if (!query.trim()) return 0;
  const named = entries.findIndex((e) => e.group === "pages" || e.group === "actions");
  return named >= 0 ? named : 0;
}

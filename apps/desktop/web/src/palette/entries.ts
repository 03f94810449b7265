// The palette's entries for a query: "search" for a typed query, then every
// sidebar page and section without pages (the staff console only for
// staff), then the actions; pages and actions are kept when their
// translated label matches.
import { kSections } from "../app/sections";
import type { Route, RouteName } from "../routes/routes";
import { labelMatches, kMaxQuery } from "./match";

export type Entry =
  | { id: string; group: "search"; label: string; run: { kind: "route"; route: Route } }
  | { id: string; group: "pages"; label: string; run: { kind: "route"; route: Route } }
  | { id: string; group: "actions"; label: string; run: { kind: "action"; action: "toggleTheme" | "switchLanguage" } };

export function paletteEntries(query: string, translate: (key: string, values?: Record<string, unknown>) => string, staff: boolean): Entry[] {
  const q = query.slice(0, kMaxQuery);
  const out: Entry[] = [];
  if (q.trim()) out.push({ id: "search", group: "search", label: translate("commandPalette.searchFor", { query: q.trim() }), run: { kind: "route", route: { name: "search", q: q.trim() } } });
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
  for (const [action, key] of [["toggleTheme", "app.toggleTheme"], ["switchLanguage", "app.switchLanguage"]] as const) {
    const label = translate(key);
    if (labelMatches(label, q)) out.push({ id: `action:${action}`, group: "actions", label, run: { kind: "action", action } });
  }
  return out;
}

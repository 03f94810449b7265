// Rules of the list screens (search, favorites, recent, home, archived):
// what a search sends, when each search runs, how recent files group by
// day, where a found item opens, and what the selection bar offers.
import type { Route } from "../routes/routes";
import { searchWindow, type Item } from "./rules";

export const kListPage = 50;
export const kHomeRecent = 8;
export const kHomeShared = 8;
export const kHomeActivityPage = 10;
export const kSearchDebounceMs = 300;

type SearchRoute = Extract<Route, { name: "search" }>;

// The name search runs whenever the route narrows anything.
export function runsNameSearch(route: SearchRoute): boolean {
  return Boolean(route.q?.trim() || route.types?.length || route.modified || route.tags?.length || route.within);
}

// The content search needs two characters and a type other than folders.
export function runsContentSearch(route: SearchRoute): boolean {
  const q = route.q?.trim() ?? "";
  const onlyFolders = route.types !== undefined && route.types.length > 0 && route.types.every((t) => t === "folder");
  return q.length >= 2 && !onlyFolders;
}

function windowQuery(route: SearchRoute, now: Date): Record<string, string> {
  const out: Record<string, string> = {};
  if (!route.modified) return out;
  const w = searchWindow(route.modified, now, route.from, route.to);
  if (w.after) out.modifiedAfter = w.after.toISOString();
  if (w.before) out.modifiedBefore = w.before.toISOString();
  return out;
}

// Query members of the name search in the current drive.
export function nameSearchQuery(route: SearchRoute, now: Date): Record<string, string | string[] | number> {
  const out: Record<string, string | string[] | number> = { sort: route.sort === "modified" ? "modified" : "relevance", limit: kListPage };
  if (route.q?.trim()) out.q = route.q.trim();
  if (route.types?.length) out.types = route.types.join(",");
  if (route.tags?.length) out.tags = route.tags.join(",");
  if (route.within) out.within = route.within;
  if (route.archived) out.archived = "include";
  return { ...out, ...windowQuery(route, now) };
}

// Query members of the content search, limited to the drive and the tags
// or folder when those narrow the search.
export function contentSearchQuery(route: SearchRoute, namespaceId: string, now: Date): Record<string, string> {
  const out: Record<string, string> = { q: route.q?.trim() ?? "" };
  if (route.tags?.length || route.within) {
    out.namespaceId = namespaceId;
    if (route.tags?.length) out.tags = route.tags.join(",");
    if (route.within) out.within = route.within;
  }
  if (route.types?.length) out.types = route.types.join(",");
  return { ...out, ...windowQuery(route, now) };
}

// Content results other than the items the name search found.
export function withoutFound<T extends { item: { id: string } }>(content: readonly T[], byName: ReadonlyArray<{ id: string }>): T[] {
  const seen = new Set(byName.map((i) => i.id));
  return content.filter((c) => !seen.has(c.item.id));
}

export interface Found {
  item: Item;
  namespaceId: string;
  // Set when the item reached the user through a share: the shared root.
  sharedRootId?: string;
}

// Where a found item opens: shared items at their shared root with a
// preview, others in their folder with the item selected (and a file
// previewed).
export function foundTarget(found: Found, currentDrive: string | undefined): Route {
  const { item, namespaceId } = found;
  if (found.sharedRootId) return { name: "sharedItem", namespaceId, rootId: found.sharedRootId, nodeId: item.id, preview: true };
  const drive = namespaceId !== currentDrive ? { drive: namespaceId } : {};
  if (item.kind === "folder") return { name: "files", nodeId: item.id, ...drive };
  const at = item.parentId ? { nodeId: item.parentId } : {};
  return { name: "files", ...at, select: item.id, preview: item.id, ...drive };
}

// Where an archived item opens: a folder at itself, a file in its folder
// with the item selected and archived items shown.
export function archivedTarget(item: Item, drive: string | undefined): Route {
  const on = drive ? { drive } : {};
  if (item.kind === "folder") return { name: "files", nodeId: item.id, archived: true, ...on };
  return { name: "files", ...(item.parentId ? { nodeId: item.parentId } : {}), select: item.id, archived: true, ...on };
}

export type DayGroup = "today" | "yesterday" | "thisWeek" | { date: string };

function dayIn(at: Date, timeZone: string | undefined): string {
  const parts = new Intl.DateTimeFormat("en-CA", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(at);
  const get = (type: string) => parts.find((p) => p.type === type)!.value;
  return `${get("year")}-${get("month")}-${get("day")}`;
}

function dayNumber(day: string): number {
  const [y, m, d] = day.split("-").map(Number);
  return Date.UTC(y!, m! - 1, d!) / 86_400_000;
}

// The calendar-day group of a time, in the account's time zone.
export function dayGroup(at: Date, now: Date, timeZone?: string): DayGroup {
  const safeZone = timeZone && isTimeZone(timeZone) ? timeZone : undefined;
  const day = dayIn(at, safeZone);
  const ago = dayNumber(dayIn(now, safeZone)) - dayNumber(day);
  if (ago <= 0) return "today";
  if (ago === 1) return "yesterday";
  if (ago < 7) return "thisWeek";
  return { date: day };
}

function isTimeZone(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

// Consecutive runs of one group, in the list's order (newest first).
export function groupByDay<T>(rows: readonly T[], at: (row: T) => Date, now: Date, timeZone?: string): Array<{ group: DayGroup; rows: T[] }> {
  const out: Array<{ group: DayGroup; rows: T[] }> = [];
  for (const row of rows) {
    const group = dayGroup(at(row), now, timeZone);
    const last = out[out.length - 1];
    if (last && JSON.stringify(last.group) === JSON.stringify(group)) last.rows.push(row);
    else out.push({ group, rows: [row] });
  }
  return out;
}

// The selection bar's star and archive choices: the undoing one only when
// every selected item already has it.
export function starChoice(items: readonly Item[]): "star" | "unstar" {
  return items.length > 0 && items.every((i) => i.favorite) ? "unstar" : "star";
}
export function archiveChoice(items: readonly Item[]): "archive" | "unarchive" {
  return items.length > 0 && items.every((i) => i.archived) ? "unarchive" : "archive";
}

export function firstWord(displayName: string | undefined): string {
  return (displayName ?? "").trim().split(/\s+/u)[0] ?? "";
}

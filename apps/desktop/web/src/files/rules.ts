// Rules of the file screens that do not depend on the screen: listing
// limits, the breadcrumb walk, bulk calls and their outcome, the tag
// filter, search windows, trash periods and the thumbnail refetch schedule.

export interface Item {
  id: string;
  namespaceId?: string;
  parentId?: string | null;
  name: string;
  kind: "file" | "folder";
  version: number;
  revision?: { id: string; size?: number; mimeType?: string } | null;
  updatedAt?: string;
  favorite?: boolean;
  archived?: boolean;
  tags?: { id: string }[];
  thumbnailPending?: boolean;
}

export const kPageSize = 1000;
export const kMaxPages = 10;
export const kBreadcrumbSteps = 32;
export const kBulkChunk = 100;
export const kMaxTagFilter = 5;
export const kThumbnailDelays = [5_000, 15_000, 45_000] as const;

export interface Page<T> {
  items: T[];
  nextPageToken?: string | null;
}

export type SortKey = "name" | "modified" | "size";
export type Scope = "all" | "mine" | "shared";
export type SortOrder = "asc" | "desc";

const modifiedAt = (item: Item) => (item.updatedAt ? Date.parse(item.updatedAt) || 0 : 0);
const sizeOf = (item: Item) => (item.kind === "file" ? item.revision?.size ?? 0 : 0);

// Folders first in either direction, then by the key (ties by name in the
// page's collation), reversed for "desc".
export function itemOrder(collator: Intl.Collator, sort: SortKey = "name", order: SortOrder = "asc"): (a: Item, b: Item) => number {
  const sign = order === "desc" ? -1 : 1;
  const key = sort === "modified" ? modifiedAt : sort === "size" ? sizeOf : null;
  return (a, b) => {
    if (a.kind !== b.kind) return a.kind === "folder" ? -1 : 1;
    const byKey = key ? key(a) - key(b) : 0;
    return sign * (byKey || collator.compare(a.name, b.name));
  };
}

// A page, in any order, merged into a sorted list. Each of the page's items
// finds its place in the list by binary search, the page is sorted stably
// by place (comparing items only within one place), and one pass copies
// both: m·log n comparisons for m items into n, rather than the page's own
// sort and a pass comparing along the whole list. On ties the list's item
// comes first, so folding pages in gives the order of one stable sort.
export function mergePage<T>(sorted: T[], page: readonly T[], order: (a: T, b: T) => number): T[] {
  if (page.length === 0) return sorted;
  const place = new Int32Array(page.length);
  for (let i = 0; i < page.length; i++) {
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (order(sorted[mid]!, page[i]!) <= 0) lo = mid + 1;
      else hi = mid;
    }
    place[i] = lo;
  }
  const byPlace = Array.from(page.keys()).sort((a, b) => place[a]! - place[b]! || order(page[a]!, page[b]!));
  const out = new Array<T>(sorted.length + page.length);
  let x = 0;
  let z = 0;
  for (const i of byPlace) {
    while (x < place[i]!) out[z++] = sorted[x++]!;
    out[z++] = page[i]!;
  }
  while (x < sorted.length) out[z++] = sorted[x++]!;
  return out;
}

// Follows the page tokens, at most `kMaxPages` pages.
export async function listAll<T>(fetchPage: (token: string | undefined) => Promise<Page<T>>): Promise<T[]> {
  const out: T[] = [];
  let token: string | undefined;
  for (let page = 0; page < kMaxPages; page++) {
    const answer = await fetchPage(token);
    out.push(...answer.items);
    if (!answer.nextPageToken) break;
    token = answer.nextPageToken;
  }
  return out;
}

// The ancestors of a folder, nearest last, up to the drive root (left out)
// and at most `kBreadcrumbSteps` of them.
export async function breadcrumb<T extends { id: string; parentId?: string | null }>(
  start: T,
  rootId: string,
  fetchNode: (id: string) => Promise<T>,
): Promise<T[]> {
  const chain: T[] = [];
  let node = start;
  while (node.id !== rootId && chain.length < kBreadcrumbSteps) {
    chain.unshift(node);
    if (!node.parentId || node.parentId === rootId || chain.length === kBreadcrumbSteps) break;
    node = await fetchNode(node.parentId);
  }
  return chain;
}

export const kFailureReasons = [
  "not_found", "forbidden", "root_folder", "too_many_people", "too_many_groups", "too_many_tags",
  "drive_tag_limit", "favorite_limit", "name_taken", "error",
] as const;
export type FailureReason = (typeof kFailureReasons)[number];

export interface BulkSummary {
  total: number;
  done: number;
  unchanged: number;
  failed: number;
  reasons: Array<[FailureReason, number]>;
}

export function bulkSummary(entries: ReadonlyArray<{ status?: string; reason?: string }>): BulkSummary {
  const counts = new Map<FailureReason, number>();
  let done = 0;
  let unchanged = 0;
  for (const e of entries) {
    if (e.status === "done") done++;
    else if (e.status === "unchanged") unchanged++;
    else {
      const reason = (kFailureReasons as readonly string[]).includes(e.reason ?? "") ? (e.reason as FailureReason) : "error";
      counts.set(reason, (counts.get(reason) ?? 0) + 1);
    }
  }
  const reasons = kFailureReasons.filter((r) => counts.has(r)).map((r) => [r, counts.get(r)!] as [FailureReason, number]);
  return { total: entries.length, done, unchanged, failed: entries.length - done - unchanged, reasons };
}

// The selection without duplicates, grouped by drive, in chunks of 100.
export function bulkChunks<T extends { id: string; namespaceId: string }>(items: readonly T[]): Array<{ namespaceId: string; items: T[] }> {
  const byDrive = new Map<string, Map<string, T>>();
  for (const item of items) {
    const group = byDrive.get(item.namespaceId) ?? new Map<string, T>();
    if (!group.has(item.id)) group.set(item.id, item);
    byDrive.set(item.namespaceId, group);
  }
  const out: Array<{ namespaceId: string; items: T[] }> = [];
  for (const [namespaceId, group] of byDrive) {
    const all = [...group.values()];
    for (let at = 0; at < all.length; at += kBulkChunk) out.push({ namespaceId, items: all.slice(at, at + kBulkChunk) });
  }
  return out;
}

// Runs the chunks one after another and sums their entries.
export async function runBulk<T extends { id: string; namespaceId: string }>(
  items: readonly T[],
  call: (chunk: { namespaceId: string; items: T[] }) => Promise<ReadonlyArray<{ status?: string; reason?: string }>>,
): Promise<BulkSummary> {
  const entries: Array<{ status?: string; reason?: string }> = [];
  for (const chunk of bulkChunks(items)) {
    try {
      entries.push(...(await call(chunk)));
    } catch {
      entries.push(...chunk.items.map(() => ({ status: "failed", reason: "error" })));
    }
  }
  return bulkSummary(entries);
}

export function addTagFilter(chosen: readonly string[], tag: string): string[] | null {
  if (chosen.includes(tag)) return [...chosen];
  if (chosen.length >= kMaxTagFilter) return null;
  return [...chosen, tag];
}

// The delay before refetching a listing that holds pending thumbnails, or
// none once three refetches were made.
export function thumbnailDelay(refetches: number): number | null {
  return kThumbnailDelays[refetches] ?? null;
}

export type SearchWindow = "any" | "today" | "week" | "month" | "custom";

function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}
function parseDay(text: string): Date {
  const [y, m, d] = text.split("-").map(Number);
  return new Date(y!, m! - 1, d!);
}

// The modified window as local-time bounds.
export function searchWindow(kind: SearchWindow, now: Date, from?: string, to?: string): { after?: Date; before?: Date } {
  const today = startOfDay(now);
  const back = (days: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - days);
  switch (kind) {
    case "today": return { after: today };
    case "week": return { after: back(6) };
    case "month": return { after: back(29) };
    case "custom": {
      const out: { after?: Date; before?: Date } = {};
      if (from) out.after = parseDay(from);
      if (to) {
        const end = parseDay(to);
        out.before = new Date(end.getFullYear(), end.getMonth(), end.getDate() + 1);
      }
      return out;
    }
    default: return {};
  }
}

// The user's own trash periods; a choice not shorter than the organization's
// or plan's retention is disabled.
export function autoDeleteChoices(retentionDays: number | null | undefined): Array<{ days: number | null; disabled: boolean }> {
  const limit = retentionDays !== null && retentionDays !== undefined && retentionDays >= 0 ? retentionDays : Infinity;
  return [7, 14, 30].map((days) => ({ days, disabled: days >= limit } as { days: number | null; disabled: boolean })).concat([{ days: null, disabled: false }]);
}

export function isReadOnly(role: string | undefined): boolean {
  return role === "viewer" || role === "commenter";
}

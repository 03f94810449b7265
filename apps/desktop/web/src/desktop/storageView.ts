// The storage section's rows and total from the native cache report. Pure.
import type { CacheEntry, CacheKind } from "../bridge/records";

export const kKindOrder: CacheKind[] = ["downloadedFiles", "webView", "statistics", "unusedStores", "keptFolders", "stores"];

export function listedEntries(report: CacheEntry[]): CacheEntry[] {
  return report
    .filter((e) => e.kind === "stores" || e.kind === "webView" || e.items > 0 || e.bytes > 0)
    .sort((a, b) => kKindOrder.indexOf(a.kind) - kKindOrder.indexOf(b.kind));
}

export function storageTotal(listed: CacheEntry[]): { bytes: number; partial: boolean } {
  return { bytes: listed.reduce((s, e) => s + e.bytes, 0), partial: listed.some((e) => e.partial) };
}

export interface StorageRow {
  kind: CacheKind;
  bytes: number;
  partial: boolean;
  items: number | null;
  clear: boolean;
  openFolder: boolean;
  notClearedBadge: boolean;
}

export function storageRow(e: CacheEntry, hasSync: boolean): StorageRow {
  return {
    kind: e.kind,
    bytes: e.bytes,
    partial: e.partial,
    items: e.kind !== "webView" && e.items > 0 ? e.items : null,
    clear: e.clearable,
    openFolder: e.kind === "keptFolders" && hasSync,
    notClearedBadge: !e.clearable && (e.kind === "stores" || e.kind === "keptFolders"),
  };
}

export type ClearOutcome =
  | { kind: CacheKind; tone: "warning"; held: number }
  | { kind: CacheKind; tone: "success" }
  | { kind: CacheKind; tone: "danger" };

export function clearOutcome(kind: CacheKind, answer: { kind: CacheKind; held: number } | null): ClearOutcome {
  if (!answer) return { kind, tone: "danger" };
  return answer.held > 0 ? { kind: answer.kind, tone: "warning", held: answer.held } : { kind: answer.kind, tone: "success" };
}

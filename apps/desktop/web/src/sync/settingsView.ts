// The sync page's settings sections as values: the bandwidth form's
// numbers, the statistics totals and speeds, files on demand's switch and
// notices. Pure.
import type { Counts, Limits, NamespaceStatus, Speed, StreamingView, SyncStatus } from "../bridge/records";

export const kKilo = 1000;
export const kFieldMax = 1_000_000;

export const limitsToFields = (l: Limits) => ({ upload: l.upload / kKilo, download: l.download / kKilo });
export const fieldsToLimits = (f: { upload: number; download: number }): Limits => ({ upload: f.upload * kKilo, download: f.download * kKilo });

export type Period = "today" | "week" | "total";
export const kPeriods: Period[] = ["today", "week", "total"];

export function drivesInView(status: SyncStatus, chosen: string): NamespaceStatus[] {
  return chosen ? status.namespaces.filter((ns) => ns.namespaceId === chosen) : status.namespaces;
}

export function periodTotals(drives: NamespaceStatus[], period: Period): Counts {
  const sum: Counts = { uploadBytes: 0, downloadBytes: 0, uploadFiles: 0, downloadFiles: 0, conflicts: 0 };
  for (const d of drives) {
    const c = d.stats?.[period];
    if (!c) continue;
    sum.uploadBytes += c.uploadBytes;
    sum.downloadBytes += c.downloadBytes;
    sum.uploadFiles += c.uploadFiles;
    sum.downloadFiles += c.downloadFiles;
    sum.conflicts += c.conflicts;
  }
  return sum;
}

// The earliest, and only when every drive in view has one.
export function lastFullSync(drives: NamespaceStatus[]): number | null {
  if (!drives.length) return null;
  let earliest = Infinity;
  for (const d of drives) {
    const at = d.stats?.lastFullSync;
    if (typeof at !== "number") return null;
    earliest = Math.min(earliest, at);
  }
  return earliest;
}

// In KB/s, never negative.
export function speedOf(status: SyncStatus, drives: NamespaceStatus[], key: keyof Speed): number {
  let sum = 0;
  for (const d of drives) sum += status.speeds[d.namespaceId]?.[key] ?? 0;
  return Math.max(0, sum) / kKilo;
}

export function driveLabel(ns: { organizationName: string; kind?: string; driveName: string | null }, myFiles: string) {
  return { organization: ns.organizationName, drive: ns.kind === "personal" ? myFiles : (ns.driveName ?? "") };
}

export type Availability = "available" | "needsBuild" | "unsupported";
export type Migration = "idle" | "toStreaming" | "toMirror";

export interface StreamingSection {
  availability: Availability;
  phase: Migration;
  on: boolean;
  disabled: boolean;
  showCache: boolean;
}

export function streamingSection(v: StreamingView, busy: boolean): StreamingSection {
  const availability: Availability = v.supported ? (v.bundled ? "available" : "needsBuild") : "unsupported";
  const phase: Migration = v.migrating === null ? "idle" : v.migrating ? "toStreaming" : "toMirror";
  return {
    availability,
    phase,
    on: (phase === "idle" && v.enabled) || phase === "toStreaming",
    disabled: busy || availability !== "available" || phase !== "idle",
    showCache: v.enabled && phase === "idle",
  };
}

export const kCacheChoices: Array<number | null> = [null, 5, 10, 25, 50, 100].map((n) => (n === null ? null : n * 1_073_741_824));
export const cacheValue = (limit: number | null) => (limit === null ? "none" : String(limit));

export function cacheChoice(value: string): number | null {
  if (value === "none") return null;
  const n = Number(value);
  return kCacheChoices.includes(n) ? n : null;
}

export const streamingPollMs = (v: StreamingView | undefined) => (v && v.migrating !== null ? 2000 : 30_000);

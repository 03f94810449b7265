// The devices screen's rows as values: activity, wipe lines, offered
// actions, camera-backup lines, the rename rule and sign-in history. Pure.
import type { Backup, Backups, Device, DeviceList, WipeRequest } from "../state/queries/devices";

export type { Backup, Backups, Device, DeviceList, WipeRequest };

export interface Part {
  key: string;
  values?: Record<string, unknown>;
  dates?: string[]; // value names that hold dates
}

export const kActiveMs = 300_000;
export const kNameMax = 120;

const kPlatforms: Record<string, string> = {
  web: "browser", macos: "macos", windows: "windows", linux: "linux", ios: "ios", android: "android",
};

export const platformKey = (p: string) => `devices.platforms.${kPlatforms[p] ?? "linux"}`;
export const platformIcon = (p: string) => (p === "web" ? "web" : p === "ios" || p === "android" ? "phone" : p === "macos" ? "macos" : "computer");

// The limit note; `upgrade` offers the billing link to those who may manage
// the organization (its owners and admins), since only a limiting plan has a note.
export function limitNote(list: DeviceList, role?: unknown): { tone: "warning" | "info"; counted: number; limit: number; upgrade: boolean } | null {
  if (list.limit === -1) return null;
  return { tone: list.counted >= list.limit ? "warning" : "info", counted: list.counted, limit: list.limit, upgrade: role === "owner" || role === "admin" };
}

export function wipeChip(d: Device): { key: string; tone: "warning" | "neutral" } | null {
  if (!d.wipe) return null;
  if (d.wipe.status === "pending") return { key: "devices.wipe.chips.pending", tone: "warning" };
  if (d.wipe.status === "acknowledged") return { key: "devices.wipe.chips.acknowledged", tone: "warning" };
  return { key: "devices.wipe.chips.done", tone: "neutral" };
}

export function platformLine(d: Device, openedAt: number): Part[] {
  const parts: Part[] = [{ key: platformKey(d.platform) }];
  if (d.appVersion) parts.push({ key: "devices.version", values: { version: d.appVersion } });
  if (!d.wipe) {
    const seen = d.lastSeenAt ? Date.parse(d.lastSeenAt) : NaN;
    if (d.current || (!Number.isNaN(seen) && openedAt - seen < kActiveMs)) parts.push({ key: "devices.activeNow" });
    else if (d.lastSeenAt) parts.push({ key: "devices.lastSeen", values: { date: d.lastSeenAt }, dates: ["date"] });
    else parts.push({ key: "devices.notSeen" });
  }
  parts.push({ key: "devices.signedIn", values: { date: d.createdAt }, dates: ["date"] });
  return parts;
}

export function wipeLine(d: Device): Part[] | null {
  const w = d.wipe;
  if (!w) return null;
  const parts: Part[] = [];
  if (w.status === "done" && w.completedAt) parts.push({ key: "devices.wipe.done", values: { date: w.completedAt }, dates: ["date"] });
  else parts.push({ key: w.status === "acknowledged" ? "devices.wipe.acknowledged" : "devices.wipe.pending" });
  const name = w.requestedBy || "—";
  if (w.organizationName) parts.push({ key: "devices.wipe.askedByOrg", values: { name, organization: w.organizationName, date: w.requestedAt }, dates: ["date"] });
  else parts.push({ key: "devices.wipe.youAsked", values: { date: w.requestedAt }, dates: ["date"] });
  if (d.lastSeenAt) parts.push({ key: "devices.wipe.lastChecked", values: { date: d.lastSeenAt }, dates: ["date"] });
  return parts;
}

export interface Actions {
  rename: boolean;
  signOut: boolean;
  wipe: boolean;
}

export function actions(d: Device): Actions {
  if (d.wipe) return { rename: false, signOut: false, wipe: false };
  return { rename: true, signOut: true, wipe: d.platform !== "web" && !d.current };
}

export function backupLine(backups: Backups | undefined, deviceId: string): Part[] | null {
  const b = backups?.items.find((x) => x.deviceId === deviceId);
  if (!backups || !b) return null;
  const parts: Part[] = [];
  if (!backups.available) parts.push({ key: "devices.backup.notIncluded" });
  else if (b.reason) parts.push({ key: `mobile.backup.reasons.${b.reason}` });
  else parts.push({ key: b.state === "up_to_date" ? "devices.backup.upToDate" : "devices.backup.backingUp" });
  parts.push({ key: "devices.backup.counts", values: { done: b.done, waiting: b.waiting } });
  if (b.failed > 0) parts.push({ key: "devices.backup.failed", values: { count: b.failed } });
  if (b.lastBackupAt) parts.push({ key: "devices.backup.last", values: { date: b.lastBackupAt }, dates: ["date"] });
  return parts;
}

// Code points, not UTF-16 units: 120 emoji are 120 characters.
export function nameProblem(name: string, current: string): "empty" | "tooLong" | "unchanged" | null {
  const trimmed = name.trim();
  if (!trimmed) return "empty";
  if ([...trimmed].length > kNameMax) return "tooLong";
  if (trimmed === current) return "unchanged";
  return null;
}

const kOutcomes: Record<string, "success" | "warning" | "danger"> = {
  success: "success", wrong_password: "warning", locked: "danger", suspended: "danger", mfa_failed: "warning", passkey_failed: "warning",
};

export const outcomeChip = (outcome: string) => ({ key: `devices.history.outcomes.${outcome}`, tone: kOutcomes[outcome] ?? "neutral" });
export const methodKey = (method: string) => `devices.history.methods.${method}`;

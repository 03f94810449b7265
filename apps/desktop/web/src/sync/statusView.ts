// What the sync screen, the header indicator and the new-drive banner show
// for one status: pure functions of the status, answering translation keys
// with their values. Components only render these.
import type { FileError, NamespaceStatus, NewDriveNotice, SyncState, SyncStatus } from "../bridge/records";
import type { Tone } from "../ui/desktopParts";

export interface Text {
  key: string;
  values?: Record<string, unknown>;
}

const kTones: Record<SyncState, Tone> = {
  up_to_date: "success", syncing: "info", starting: "info", paused: "warning", offline: "warning",
  not_synced: "neutral", error: "danger", removed: "danger", signed_out: "danger",
};

export const stateTone = (state: string): Tone => kTones[state as SyncState] ?? "neutral";
export const stateText = (state: string): Text => ({ key: `sync.states.${state}` });

export interface Totals {
  uploads: number;
  downloads: number;
  pending: number;
  conflicts: number;
  errors: number;
}

export function totals(status: SyncStatus): Totals {
  const t = { uploads: 0, downloads: 0, pending: 0, conflicts: 0, errors: 0 };
  for (const ns of status.namespaces) {
    t.uploads += ns.uploads;
    t.downloads += ns.downloads;
    t.pending += ns.pending;
    t.conflicts += ns.conflicts;
    t.errors += ns.errors.length;
  }
  return t;
}

export type ReasonAction =
  | { kind: "checkUpdates" }
  | { kind: "link"; route: "settings" | "billing"; label: string }
  | null;

export function reasonAction(reason: string): ReasonAction {
  if (reason === "update_required") return { kind: "checkUpdates" };
  if (reason === "mfa_required" || reason === "password_expired") return { kind: "link", route: "settings", label: "sync.actions.security" };
  if (reason === "quota_exceeded" || reason === "plan_limit") return { kind: "link", route: "billing", label: "sync.actions.plans" };
  return null;
}

export const reasonText = (reason: string): Text => ({ key: `sync.reasons.${reason}` });

const kPolicyCodes = new Set(["not_allowed", "too_large", "plan_limit", "quota", "infected"]);

// A policy code reads as its text; any other message is shown unchanged.
export function errorMessage(message: string): Text | string {
  return kPolicyCodes.has(message) ? { key: `policy.syncErrors.${message}` } : message;
}

// The overall state's label: counts while syncing, else the state's text.
export function stateLabel(status: SyncStatus): Text {
  if (status.state === "syncing") {
    const t = totals(status);
    return { key: "sync.syncingCounts", values: { uploads: t.uploads, downloads: t.downloads } };
  }
  return stateText(status.state);
}

export interface Indicator {
  label: Text;
  tooltip: Text;
  tone: Tone;
}

export function indicator(status: SyncStatus): Indicator {
  const label = stateLabel(status);
  return { label, tooltip: status.reason ? reasonText(status.reason) : label, tone: stateTone(status.state) };
}

export interface OverallCard {
  // The line beside the state chip: the counts while syncing; null when it
  // would only repeat the chip.
  label: Text | null;
  tone: Tone;
  paused: boolean;
  pauseDisabled: boolean;
  retry: boolean;
  reason: { text: Text; action: ReasonAction } | null;
  totals: Totals;
}

export function overallCard(status: SyncStatus): OverallCard {
  return {
    label: status.state === "syncing" ? stateLabel(status) : null,
    tone: stateTone(status.state),
    paused: status.paused,
    pauseDisabled: status.state === "signed_out",
    retry: status.state === "offline" || status.state === "error",
    reason: status.reason ? { text: reasonText(status.reason), action: reasonAction(status.reason) } : null,
    totals: totals(status),
  };
}

export interface Chip {
  text: Text;
  tone: Tone;
}

export type Fact =
  | { kind: "count"; label: string; count: number }
  | { kind: "conflicts"; count: number }
  | { kind: "lastSynced"; at: string | null }
  | { kind: "excluded"; count: number };

export interface DriveBanner {
  tone: Tone;
  title: Text | string;
  body: string | null;
  action: ReasonAction;
}

export interface DriveRow {
  namespaceId: string;
  name: Text | string;
  folder: string;
  chips: Chip[];
  canOpen: boolean;
  facts: Fact[] | null;
  banner: DriveBanner | null;
  errors: FileErrorRow[];
}

export interface FileErrorRow {
  path: string;
  message: Text | string;
  at: string;
}

// One view per error record: a status that keeps a record keeps its view,
// so the row of an unchanged error need not render again.
const kErrorRows = new WeakMap<FileError, FileErrorRow>();
function errorRow(e: FileError): FileErrorRow {
  let row = kErrorRows.get(e);
  if (!row) {
    row = { path: e.path, message: errorMessage(e.message), at: e.at };
    kErrorRows.set(e, row);
  }
  return row;
}

export function driveName(ns: { organizationName: string; driveName: string | null }): Text | string {
  return ns.driveName ? { key: "pages.sync.teamDrive", values: { organization: ns.organizationName, drive: ns.driveName } } : ns.organizationName;
}

function driveBanner(ns: NamespaceStatus): DriveBanner | null {
  if (ns.reason) {
    return {
      tone: ns.state === "removed" || ns.state === "error" ? "danger" : "warning",
      title: reasonText(ns.reason),
      body: null,
      action: reasonAction(ns.reason),
    };
  }
  if (ns.message) return { tone: "danger", title: { key: "sync.states.error" }, body: ns.message, action: null };
  return null;
}

export function driveRow(status: Pick<SyncStatus, "streaming" | "migrating">, ns: NamespaceStatus): DriveRow {
  const chips: Chip[] = [];
  if (status.streaming && status.migrating === null && ns.state !== "not_synced") chips.push({ text: { key: "syncStreaming.chip" }, tone: "info" });
  chips.push(ns.removing ? { text: { key: "pages.sync.removing" }, tone: "info" } : { text: stateText(ns.state), tone: stateTone(ns.state) });
  let facts: Fact[] | null = null;
  if (ns.state !== "not_synced") {
    facts = [
      { kind: "count", label: "pages.sync.uploads", count: ns.uploads },
      { kind: "count", label: "pages.sync.downloads", count: ns.downloads },
      { kind: "count", label: "pages.sync.waiting", count: ns.pending },
    ];
    if (ns.conflicts > 0) facts.push({ kind: "conflicts", count: ns.conflicts });
    facts.push({ kind: "lastSynced", at: ns.lastSyncedAt });
    if (ns.excluded > 0) facts.push({ kind: "excluded", count: ns.excluded });
  }
  return {
    namespaceId: ns.namespaceId,
    name: driveName(ns),
    folder: ns.folder,
    chips,
    canOpen: Boolean(ns.folder),
    facts,
    banner: driveBanner(ns),
    errors: ns.errors.map(errorRow),
  };
}

export interface NewDriveBanner {
  namespaceId: string;
  title: Text;
}

// The drive as the banner names it: organization, en dash, drive.
export function noticeDrive(n: NewDriveNotice): string {
  return n.driveName ? `${n.organizationName} – ${n.driveName}` : n.organizationName;
}

export function newDriveBanners(status: Pick<SyncStatus, "newDrives"> | null, route: string): NewDriveBanner[] {
  if (!status || route === "chooseSync") return [];
  return status.newDrives.map((n) => ({
    namespaceId: n.namespaceId,
    title: { key: n.syncing ? "chooseSync.newDrive.syncing" : "chooseSync.newDrive.notSyncing", values: { drive: `\u2068${noticeDrive(n)}\u2069` } },
  }));
}

// True when the page must move to the choice of what syncs.
export const mustChoose = (status: Pick<SyncStatus, "setupNeeded"> | null, route: string): boolean => Boolean(status?.setupNeeded) && route !== "chooseSync";

// What the frame follows of the status: the setup flag, and the ids of the
// drives not "removed", sorted, as one text.
export function frameView(status: SyncStatus): { setupNeeded: boolean; driveIds: string } {
  const ids = status.namespaces.filter((d) => d.state !== "removed").map((d) => d.namespaceId);
  return { setupNeeded: status.setupNeeded, driveIds: ids.sort().join(",") };
}

// The frame's comparison text: drives, states, removal and exclusions.
export function driveSignature(status: SyncStatus | null): string {
  if (!status) return "";
  return status.namespaces.map((ns) => `${ns.namespaceId}:${ns.state}:${ns.removing}:${ns.excluded}`).join("|");
}

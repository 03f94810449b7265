// The records the native sync manager, tray and updater answer, as the
// page reads them. Members the page does not read may be missing.
export type SyncState =
  | "starting" | "up_to_date" | "syncing" | "paused" | "offline" | "error" | "removed" | "signed_out" | "not_synced";

export interface FileError {
  path: string;
  message: string;
  at: string;
}

export interface Counts {
  uploadBytes: number;
  downloadBytes: number;
  uploadFiles: number;
  downloadFiles: number;
  conflicts: number;
}

export interface Stats {
  today: Counts;
  week: Counts;
  total: Counts;
  lastFullSync: number | null;
}

export interface Speed {
  upload: number;
  download: number;
  averageUpload: number;
  averageDownload: number;
}

export interface NamespaceStatus {
  namespaceId: string;
  organizationId?: string;
  organizationName: string;
  kind?: "personal" | "team";
  driveName: string | null;
  folder: string;
  state: SyncState;
  reason: string | null;
  message: string | null;
  uploads: number;
  downloads: number;
  pending: number;
  conflicts: number;
  errors: FileError[];
  lastSyncedAt: string | null;
  excluded: number;
  removing: boolean;
  stats?: Stats;
}

export interface NewDriveNotice {
  namespaceId: string;
  organizationName: string;
  driveName: string | null;
  syncing: boolean;
}

export interface SyncStatus {
  state: SyncState;
  reason: string | null;
  paused: boolean;
  namespaces: NamespaceStatus[];
  setupNeeded: boolean;
  newDrives: NewDriveNotice[];
  speeds: Record<string, Speed>;
  streaming: boolean;
  migrating: boolean | null;
}

export interface DriveState {
  namespaceId: string;
  organizationId: string;
  organizationName: string;
  kind: "personal" | "team";
  driveName: string | null;
  folder: string;
  enabled: boolean;
  kept: boolean;
  removing: boolean;
  notice: boolean;
  uploads: number;
  pending: number;
  excluded: number;
}

export interface DrivesView {
  setUp: boolean;
  syncNewTeamDrives?: boolean;
  base: string;
  drives: DriveState[];
}

export interface ExcludedFolder {
  id: string;
  name: string | null;
  path: string[];
}

export interface Limits {
  upload: number;
  download: number;
}

export interface StreamingView {
  supported: boolean;
  bundled: boolean;
  enabled: boolean;
  migrating: boolean | null;
  waiting: number;
  cacheBytes: number;
  cacheLimit: number | null;
}

export interface OverlaySettings {
  enabled: boolean;
  supported: boolean;
}

export interface About {
  version: string;
  channel: "stable" | "beta";
  sessionStorage: "keychain" | "file" | "locked";
  launchAtLogin: boolean | null;
  updatesEnabled: boolean;
}

export type UpdatePhase =
  | "disabled" | "idle" | "checking" | "upToDate" | "downloading" | "ready" | "manual" | "installing" | "failed";

export interface UpdateStatus {
  currentVersion: string;
  channel: "stable" | "beta";
  lastCheckedAt: number | null;
  phase: UpdatePhase;
  version?: string;
  notes?: string;
  required?: boolean;
  rollback?: boolean;
  message?: string;
}

export type CacheKind = "downloadedFiles" | "webView" | "statistics" | "unusedStores" | "keptFolders" | "stores";

export interface CacheEntry {
  kind: CacheKind;
  bytes: number;
  items: number;
  partial: boolean;
  clearable: boolean;
  held: number;
}

export interface Cleared {
  kind: CacheKind;
  cleared: number;
  held: number;
}

export type Switches = Record<"conflicts" | "errors" | "quota" | "updates" | "server", boolean>;

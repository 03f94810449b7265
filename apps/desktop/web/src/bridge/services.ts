// The `sync` and `desktop` service objects: one method per native command
// the screens use. Built once when the scripts load, and only inside the
// shell. Optional arguments travel as null, never left out.
import { inShell, invoke, reportError, subscribePayloads } from "./bridge";

async function fixedText(command: string, args: Record<string, unknown>, message: string, source: string): Promise<void> {
  try {
    await invoke(command, args);
  } catch {
    const error = new Error(message);
    reportError(error, source);
    throw error;
  }
}

export interface SyncDriveStatus {
  namespaceId: string;
  state?: string;
  [member: string]: unknown;
}

export interface SyncStatus {
  drives?: SyncDriveStatus[];
  setupNeeded?: boolean;
  [member: string]: unknown;
}

export function makeSyncService() {
  return {
    getStatus: () => invoke<SyncStatus>("sync_status"),
    subscribe: (listener: (status: SyncStatus) => void) => subscribePayloads<SyncStatus>("sync://status", listener),
    pause: () => invoke("sync_pause"),
    resume: () => invoke("sync_resume"),
    retry: () => invoke("sync_retry"),
    refresh: () => invoke("sync_refresh"),
    openFolder: (namespaceId: string | null = null) => invoke("sync_open_folder", { namespaceId }),
    drives: () => invoke("sync_drives"),
    setDrive: (namespaceId: string, enabled: boolean, keep: boolean | null = null, exclusions: string[] | null = null) =>
      invoke("sync_set_drive", { namespaceId, enabled, keep, exclusions }),
    exclusions: (namespaceId: string) => invoke("sync_exclusions", { namespaceId }),
    setExclusions: (namespaceId: string, exclusions: string[]) => invoke("sync_set_exclusions", { namespaceId, exclusions }),
    setNewTeamDrives: (enabled: boolean) => invoke("sync_set_new_team_drives", { enabled }),
    dismissNotices: (namespaceIds: string[] | null = null) => invoke("sync_dismiss_notices", { namespaceIds }),
    finishSetup: () => invoke("sync_finish_setup"),
    freeSpace: () => invoke<number | null>("sync_free_space"),
    bandwidth: () => invoke("sync_bandwidth"),
    setBandwidth: (limits: { upload: number; download: number }) =>
      fixedText("sync_set_bandwidth", { limits }, "Bandwidth settings could not be saved", "sync.bandwidth"),
    overlays: () => invoke("sync_overlays"),
    setOverlays: (enabled: boolean) =>
      fixedText("sync_set_overlays", { enabled }, "Overlay settings could not be saved", "sync.overlays"),
    streaming: () => invoke("sync_streaming"),
    setStreaming: (enabled: boolean, keepCopy: boolean) =>
      fixedText("sync_set_streaming", { enabled, keepCopy }, "Streaming could not be changed", "sync.streaming"),
    setStreamCache: (limit: number | null) => invoke("sync_set_stream_cache", { limit }),
  };
}

export function makeDesktopService(retrySession: () => Promise<boolean>) {
  return {
    about: () => invoke("app_about"),
    setLaunchAtLogin: (enabled: boolean) => invoke("launch_at_login_set", { enabled }),
    caches: () => invoke("cache_report"),
    clearCache: (kind: string) => invoke("cache_clear", { kind }),
    notifications: () => invoke("notifications_get"),
    setNotifications: (switches: Record<string, boolean>) =>
      fixedText("notifications_set", { switches }, "Notification settings could not be saved", "notifications.settings"),
    showNotification: (id: string, title: string, body: string) =>
      invoke<boolean>("notification_show", { id, title, body }).catch(() => false),
    setTrayLabels: (labels: Record<string, unknown>) => invoke("tray_set_labels", { labels }).catch(() => undefined),
    updateStatus: () => invoke("update_status"),
    subscribeUpdates: (listener: (status: unknown) => void) => subscribePayloads("update://status", listener),
    checkForUpdates: () => invoke("update_check"),
    installUpdate: () => invoke("update_install"),
    setChannel: (channel: "stable" | "beta") => invoke("update_set_channel", { channel }),
    retrySession,
  };
}

export type SyncService = ReturnType<typeof makeSyncService>;
export type DesktopService = ReturnType<typeof makeDesktopService>;

export function shellServices(retrySession: () => Promise<boolean>): { sync?: SyncService; desktop?: DesktopService } {
  if (!inShell()) return {};
  return { sync: makeSyncService(), desktop: makeDesktopService(retrySession) };
}

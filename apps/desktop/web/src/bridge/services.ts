// The `sync` and `desktop` service objects: one method per native command
// the screens use. Built once when the scripts load, and only inside the
// shell. Optional arguments travel as null, never left out.
import type {
  About, CacheEntry, Cleared, DrivesView, ExcludedFolder, Limits, OverlaySettings, StreamingView, Switches, SyncStatus, UpdateStatus,
} from "./records";
import { inShell, invoke, reportError, subscribeLatest, subscribePayloads } from "./bridge";

async function fixedText(command: string, args: Record<string, unknown>, message: string, source: string): Promise<void> {
  try {
    await invoke(command, args);
  } catch {
    const error = new Error(message);
    reportError(error, source);
    throw error;
  }
}

export type { SyncStatus } from "./records";

export function makeSyncService() {
  return {
    getStatus: () => invoke<SyncStatus>("sync_status"),
    subscribe: (listener: (status: SyncStatus) => void) => subscribeLatest<SyncStatus>("sync://status", listener),
    pause: () => invoke("sync_pause"),
    resume: () => invoke("sync_resume"),
    retry: () => invoke("sync_retry"),
    refresh: () => invoke("sync_refresh"),
    openFolder: (namespaceId: string | null = null) => invoke("sync_open_folder", { namespaceId }),
    drives: () => invoke<DrivesView>("sync_drives"),
    setDrive: (namespaceId: string, enabled: boolean, options: { keep?: boolean; exclusions?: string[] } = {}) =>
      invoke("sync_set_drive", { namespaceId, enabled, keep: options.keep ?? null, exclusions: options.exclusions ?? null }),
    exclusions: (namespaceId: string) => invoke<ExcludedFolder[]>("sync_exclusions", { namespaceId }),
    setExclusions: (namespaceId: string, exclusions: string[]) => invoke<string[]>("sync_set_exclusions", { namespaceId, exclusions }),
    setNewTeamDrives: (enabled: boolean) => invoke("sync_set_new_team_drives", { enabled }),
    dismissNotices: (namespaceIds: string[] | null = null) => invoke("sync_dismiss_notices", { namespaceIds }),
    finishSetup: () => invoke("sync_finish_setup"),
    freeSpace: () => invoke<number | null>("sync_free_space"),
    bandwidth: () => invoke<Limits>("sync_bandwidth"),
    setBandwidth: (limits: { upload: number; download: number }) =>
      fixedText("sync_set_bandwidth", { limits }, "Bandwidth settings could not be saved", "sync.bandwidth"),
    overlays: () => invoke<OverlaySettings>("sync_overlays"),
    setOverlays: (enabled: boolean) =>
      fixedText("sync_set_overlays", { enabled }, "Overlay settings could not be saved", "sync.overlays"),
    streaming: () => invoke<StreamingView>("sync_streaming"),
    setStreaming: (enabled: boolean, keepCopy: boolean) =>
      fixedText("sync_set_streaming", { enabled, keepCopy }, "Streaming could not be changed", "sync.streaming"),
    setStreamCache: (limit: number | null) => invoke("sync_set_stream_cache", { limit }),
  };
}

export function makeDesktopService(retrySession: () => Promise<boolean>) {
  return {
    about: () => invoke<About>("app_about"),
    setLaunchAtLogin: (enabled: boolean) => invoke<boolean>("launch_at_login_set", { enabled }),
    caches: () => invoke<CacheEntry[]>("cache_report"),
    clearCache: (kind: string) => invoke<Cleared>("cache_clear", { kind }),
    notifications: () => invoke<Switches>("notifications_get"),
    setNotifications: (switches: Record<string, boolean>) =>
      fixedText("notifications_set", { switches }, "Notification settings could not be saved", "notifications.settings"),
    showNotification: (id: string, title: string, body: string) =>
      invoke<boolean>("notification_show", { id, title, body }).catch(() => false),
    setTrayLabels: (labels: Record<string, unknown>) => invoke("tray_set_labels", { labels }).catch(() => undefined),
    updateStatus: () => invoke<UpdateStatus>("update_status"),
    subscribeUpdates: (listener: (status: UpdateStatus) => void) => subscribePayloads<UpdateStatus>("update://status", listener),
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

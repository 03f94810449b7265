// The texts the native side shows for the tray, the file-manager overlays
// and its own alerts, built whole from the current language. Single-brace
// placeholders are the native side's and pass through untouched.
export const kTrayKeys = [
  "tooltip", "stats", "synced", "syncing", "starting", "paused", "offline", "error", "readOnly", "signedOut",
  "updateRequired", "folder", "notSynced", "removing", "choose", "pause", "resume", "openFolder", "openApp",
  "conflicts", "refused", "checkUpdates", "restartToUpdate", "quit",
] as const;

export const kOverlayKeys = [
  "synced", "syncing", "waiting", "conflict", "error", "excluded", "readOnly", "viewOnWeb", "showInApp",
  "resolveConflict", "syncAgain", "keepDownloaded", "stopKeeping", "removeDownload", "shareLink", "notRunning",
] as const;

export const kNotifyKeys = [
  "conflictTitle", "conflictBody", "errorsTitle", "errorsBody", "quotaTitle", "quotaBody", "updateTitle", "updateBody",
] as const;

type Lookup = (key: string, options?: Record<string, unknown>) => string;

export interface TrayLabels {
  [text: string]: string | Record<string, string>;
  overlay: Record<string, string>;
  notifications: Record<string, string>;
}

export function trayLabels(t: Lookup): TrayLabels {
  const raw = { interpolation: { escapeValue: false } };
  const texts: Record<string, string> = {};
  for (const k of kTrayKeys) texts[k] = t(`desktop.tray.${k}`, raw);
  const overlay: Record<string, string> = {};
  for (const k of kOverlayKeys) overlay[k] = t(`desktop.overlay.${k}`);
  const notifications: Record<string, string> = {};
  for (const k of kNotifyKeys) notifications[k] = t(`desktop.notify.${k}`, raw);
  return { ...texts, overlay, notifications };
}

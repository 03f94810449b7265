// The about section's update line and the frame's update banner as
// values. Pure.
import type { UpdateStatus } from "../bridge/records";

export interface Line {
  key: string;
  values?: Record<string, unknown>;
}

export function statusLines(u: UpdateStatus): Line[] {
  const checked: Line[] = u.lastCheckedAt !== null ? [{ key: "desktop.about.lastChecked", values: { at: u.lastCheckedAt } }] : [];
  switch (u.phase) {
    case "disabled": return [{ key: "desktop.about.phase.disabled" }];
    case "checking": return [{ key: "desktop.about.phase.checking" }];
    case "downloading":
    case "installing":
    case "ready":
    case "manual": return [{ key: `desktop.about.phase.${u.phase}`, values: { version: u.version } }];
    case "failed": return [{ key: "desktop.about.phase.failed", values: { message: u.message } }];
    case "upToDate": return [{ key: "desktop.about.phase.upToDate" }, ...checked];
    default: return checked;
  }
}

export type AboutButton = { kind: "restart" } | { kind: "check"; disabled: boolean } | null;

export function aboutButton(u: UpdateStatus | null, updatesEnabled: boolean): AboutButton {
  if (u?.phase === "ready") return { kind: "restart" };
  if (!updatesEnabled) return null;
  return { kind: "check", disabled: u?.phase === "checking" || u?.phase === "downloading" || u?.phase === "installing" };
}

export interface Banner {
  tone: "info" | "danger";
  title: Line;
  body: Line | null;
  restart: boolean;
  later: boolean;
}

export function updateBanner(u: UpdateStatus | null, dismissed: string): Banner | null {
  if (!u) return null;
  const version = u.version;
  if (u.phase === "installing") return { tone: "info", title: { key: "desktop.banner.installing", values: { version } }, body: null, restart: false, later: false };
  if (u.phase !== "ready" && u.phase !== "manual") return null;
  const required = Boolean(u.required);
  if (!required && version === dismissed) return null;
  const tone = required ? "danger" : "info";
  if (u.phase === "manual") {
    return { tone, title: { key: "desktop.banner.manual", values: { version } }, body: { key: "desktop.banner.manualBody" }, restart: false, later: false };
  }
  const title = required ? "desktop.banner.required" : u.rollback ? "desktop.banner.rollback" : "desktop.banner.ready";
  const body = required ? "desktop.banner.requiredBody" : "desktop.banner.readyBody";
  return { tone, title: { key: title, values: { version } }, body: { key: body, values: { version } }, restart: true, later: !required };
}

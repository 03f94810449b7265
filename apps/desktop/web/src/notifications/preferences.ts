// The rules of the delivery preferences grid: which switch may change, and
// what one change does to the other channels of its type.
import type { NotificationChannel, Preferences, TypePreference } from "../state/queries/notifications";

export type { Preferences, TypePreference };
export type Channel = NotificationChannel;
export const kChannels: readonly Channel[] = ["inApp", "email", "push"];

export type SwitchState = "open" | "locked" | "needsInApp";

export function switchState(pref: TypePreference, channel: Channel): SwitchState {
  if (pref.locked?.includes(channel)) return "locked";
  if (channel === "push" && !pref.inApp) return "needsInApp";
  return "open";
}

// The type's preference after one switch is flipped, or null when that
// switch cannot change. Turning "inApp" off turns "push" off unless "push"
// is locked.
export function applySwitch(pref: TypePreference, channel: Channel, on: boolean): TypePreference | null {
  if (switchState(pref, channel) !== "open") return null;
  const next = { ...pref, [channel]: on };
  if (channel === "inApp" && !on && !pref.locked?.includes("push")) next.push = false;
  return next;
}

export function replaceType(prefs: Preferences, next: TypePreference): Preferences {
  return { ...prefs, types: prefs.types.map((p) => (p.type === next.type ? next : p)) };
}

export function pushAllowed(prefs: Preferences | undefined, type: string): boolean {
  return prefs?.types.find((p) => p.type === type)?.push === true;
}

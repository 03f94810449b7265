// Texts the screens look up by a computed key exist in both languages.
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { en } from "../../src/i18n/en";
import { startTranslations } from "../../src/i18n/i18n";
import { kNotifyKeys, kOverlayKeys, kTrayKeys, trayLabels } from "../../src/desktop/trayLabels";
import { kKindOrder } from "../../src/desktop/storageView";
import { methodKey, outcomeChip, platformKey } from "../../src/devices/devicesView";
import { errorMessage, reasonText, stateText } from "../../src/sync/statusView";

function lookup(tree: unknown, key: string): unknown {
  return key.split(".").reduce<unknown>((at, k) => (at && typeof at === "object" ? (at as Record<string, unknown>)[k] : undefined), tree);
}

const kStates = ["starting", "up_to_date", "syncing", "paused", "offline", "error", "removed", "signed_out", "not_synced"];
const kReasons = ["user", "quota_exceeded", "member_quota_exceeded", "plan_limit", "mfa_required", "password_expired", "ip_not_allowed",
  "update_required", "device_revoked", "device_wiped", "account_suspended", "member_suspended", "organization_suspended", "access_removed", "read_only"];

describe("computed text keys", () => {
  it("every state, reason, policy code, platform, outcome, method, backup reason and cache kind has a text", () => {
    const keys = [
      ...kStates.map((s) => stateText(s).key),
      ...kReasons.map((r) => reasonText(r).key),
      ...["not_allowed", "too_large", "plan_limit", "quota", "infected"].map((c) => (errorMessage(c) as { key: string }).key),
      ...["web", "macos", "windows", "linux", "ios", "android"].map(platformKey),
      ...["success", "wrong_password", "locked", "suspended", "mfa_failed", "passkey_failed"].map((o) => outcomeChip(o).key),
      ...["password", "totp", "email", "recovery", "signup", "invitation", "passkey"].map(methodKey),
      ...["paused", "offline", "wifi", "cellular_cap", "charging", "low_power", "low_data", "battery_low", "quota", "member_quota", "plan",
        "folder_missing", "account", "permission"].map((r) => `mobile.backup.reasons.${r}`),
      ...kKindOrder.flatMap((k) => [`desktop.storage.kinds.${k}.title`, `desktop.storage.kinds.${k}.description`]),
      ...["conflicts", "errors", "quota", "updates", "server"].flatMap((k) => [`desktop.switches.keys.${k}.label`, `desktop.switches.keys.${k}.description`]),
    ];
    const missing = keys.filter((k) => typeof lookup(en, k) !== "string" || typeof lookup(ar, k) !== "string");
    expect(missing).toEqual([]);
  });
});

describe("texts given word for word", () => {
  it.each([
    ["viewer.reasons.tooLarge", "This file is larger than the {{limit}} preview limit."],
    ["orgAdmin.uploadFolder.note", "Files you upload from Home, the command palette, the mobile app or by dropping them on the desktop app’s icon go here. Uploads from a folder go into that folder."],
  ])("%s", (key, text) => {
    expect(lookup(en, key)).toBe(text);
    expect(typeof lookup(ar, key)).toBe("string");
  });
});

describe("tray labels", () => {
  it("carry 24 texts and both maps, single braces intact, in either language", async () => {
    for (const lang of ["en", "ar"] as const) {
      const i18n = await startTranslations(lang);
      const labels = trayLabels(i18n.t.bind(i18n) as never);
      expect(Object.keys(labels)).toEqual([...kTrayKeys, "overlay", "notifications"]);
      expect(Object.keys(labels.overlay)).toEqual([...kOverlayKeys]);
      expect(Object.keys(labels.notifications)).toEqual([...kNotifyKeys]);
      expect(Object.values(labels).filter((v) => typeof v === "string" && !v)).toEqual([]);
      expect(labels.conflicts).toMatch(/\(\{count\}\)/);
      expect(labels.folder).toBe("{name}: {state}");
      expect(labels.notifications.conflictBody).toMatch(/\{drive\}.*\{count\}/);
    }
    const en = await startTranslations("en");
    expect(trayLabels(en.t.bind(en) as never).conflicts).toBe("Review conflicts ({count})");
  });
});

describe("counts in the account texts", () => {
  it.each([
    ["en", "accountSettings.links.days", 1, "After 1 day"],
    ["en", "accountSettings.links.days", 30, "After 30 days"],
    ["ar", "accountSettings.links.days", 7, "بعد ٧ أيام"],
    ["ar", "accountSettings.links.days", 30, "بعد ٣٠ يومًا"],
    ["en", "accountSettings.billing.seatsBelowMembers", 1, "Keep at least 1 seat, one for each member."],
    ["ar", "accountSettings.billing.seatsBelowMembers", 2, "أبقِ\u00A0على مقعدين على الأقل، مقعد لكل عضو."],
    ["ar", "accountSettings.billing.seatsBelowMembers", 15, "أبقِ\u00A0على ١٥ مقعدًا على الأقل، مقعد لكل عضو."],
  ] as const)("%s: %s with %i reads %s", async (lang, key, count, text) => {
    const i18n = await startTranslations(lang);
    expect(i18n.t(key, { count })).toBe(text);
  });
});

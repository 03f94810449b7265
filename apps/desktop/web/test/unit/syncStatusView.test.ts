import { describe, expect, it } from "vitest";
import { driveRow, driveSignature, errorMessage, indicator, mustChoose, newDriveBanners, overallCard } from "../../src/sync/statusView";
import { drive, status } from "./syncFixtures";

describe("overall card", () => {
  // The state chip names the state; the line beside it adds the counts only.
  it.each([
    ["no drives: starting", status({ state: "starting" }), { label: null, tone: "info", paused: false, pauseDisabled: false, retry: false }],
    ["paused while every drive is off", status({ state: "not_synced", paused: true, namespaces: [drive({ state: "not_synced" })] }),
      { label: null, tone: "neutral", paused: true, pauseDisabled: false, retry: false }],
    ["signed out keeps resume and disables pause", status({ state: "signed_out", reason: "device_revoked", paused: true }),
      { label: null, tone: "danger", paused: true, pauseDisabled: true, retry: false }],
    ["offline offers retry", status({ state: "offline" }), { label: null, tone: "warning", paused: false, pauseDisabled: false, retry: true }],
    ["error offers retry", status({ state: "error" }), { label: null, tone: "danger", paused: false, pauseDisabled: false, retry: true }],
    ["paused offers no retry", status({ state: "paused", reason: "user", paused: true }), { label: null, tone: "warning", paused: true, pauseDisabled: false, retry: false }],
    ["up to date offers no retry", status(), { label: null, tone: "success", paused: false, pauseDisabled: false, retry: false }],
  ])("%s", (_name, s, want) => {
    const card = overallCard(s);
    expect({ label: card.label, tone: card.tone, paused: card.paused, pauseDisabled: card.pauseDisabled, retry: card.retry }).toEqual(want);
  });

  it("syncing shows the summed counts; a reason carries its action", () => {
    const s = status({ state: "syncing", namespaces: [drive({ uploads: 2, downloads: 1, errors: [{ path: "a", message: "x", at: "" }] }), drive({ uploads: 3, pending: 4, conflicts: 1 })] });
    const card = overallCard(s);
    expect(card.label).toEqual({ key: "sync.syncingCounts", values: { uploads: 5, downloads: 1 } });
    expect(card.totals).toEqual({ uploads: 5, downloads: 1, pending: 4, conflicts: 1, errors: 1 });
    expect(overallCard(status({ state: "paused", reason: "update_required" })).reason).toEqual({ text: { key: "sync.reasons.update_required" }, action: { kind: "checkUpdates" } });
    expect(overallCard(status({ reason: "quota_exceeded" })).reason?.action).toEqual({ kind: "link", route: "billing", label: "sync.actions.plans" });
    expect(overallCard(status({ reason: "password_expired" })).reason?.action).toMatchObject({ route: "settings" });
    expect(overallCard(status({ reason: "device_revoked" })).reason?.action).toBeNull();
  });

  it("the indicator's tooltip is the reason when there is one", () => {
    expect(indicator(status({ state: "paused", reason: "user" })).tooltip).toEqual({ key: "sync.reasons.user" });
    expect(indicator(status()).tooltip).toEqual({ key: "sync.states.up_to_date" });
  });
});

describe("synced folder rows", () => {
  it("a removing drive shows the removing chip whatever its state; on demand only outside a migration", () => {
    const row = driveRow(status({ streaming: true, migrating: null }), drive({ state: "error", removing: true }));
    expect(row.chips.map((c) => c.text.key)).toEqual(["syncStreaming.chip", "pages.sync.removing"]);
    expect(driveRow(status({ streaming: true, migrating: true }), drive()).chips.map((c) => c.text.key)).toEqual(["sync.states.up_to_date"]);
    expect(driveRow(status({ streaming: true, migrating: null }), drive({ state: "not_synced" })).chips.map((c) => c.text.key)).toEqual(["sync.states.not_synced"]);
  });

  it("not_synced has no facts; others list counts, conflicts only when present, and exclusions above 0", () => {
    expect(driveRow(status(), drive({ state: "not_synced" })).facts).toBeNull();
    expect(driveRow(status(), drive({ uploads: 1 })).facts!.map((f) => f.kind)).toEqual(["count", "count", "count", "lastSynced"]);
    const full = driveRow(status(), drive({ conflicts: 2, excluded: 3, lastSyncedAt: "2026-01-01T00:00:00Z" })).facts!;
    expect(full.slice(3)).toEqual([{ kind: "conflicts", count: 2 }, { kind: "lastSynced", at: "2026-01-01T00:00:00Z" }, { kind: "excluded", count: 3 }]);
  });

  it("a reason beats the message; a message alone is a danger banner; tone follows the state", () => {
    expect(driveRow(status(), drive({ state: "error", reason: "read_only", message: "boom" })).banner).toEqual({ tone: "danger", title: { key: "sync.reasons.read_only" }, body: null, action: null });
    expect(driveRow(status(), drive({ state: "paused", reason: "read_only" })).banner?.tone).toBe("warning");
    expect(driveRow(status(), drive({ state: "removed", reason: "access_removed" })).banner?.tone).toBe("danger");
    expect(driveRow(status(), drive({ state: "error", message: "disk full" })).banner).toEqual({ tone: "danger", title: { key: "sync.states.error" }, body: "disk full", action: null });
  });

  it("names a team drive by organization and drive; a drive without folder cannot be opened", () => {
    expect(driveRow(status(), drive({ driveName: "Design" })).name).toEqual({ key: "pages.sync.teamDrive", values: { organization: "Acme", drive: "Design" } });
    expect(driveRow(status(), drive()).name).toBe("Acme");
    expect(driveRow(status(), drive({ folder: "" })).canOpen).toBe(false);
  });

  it.each([
    ["infected", { key: "policy.syncErrors.infected" }],
    ["not_allowed", { key: "policy.syncErrors.not_allowed" }],
    ["quota", { key: "policy.syncErrors.quota" }],
    ["permission denied", "permission denied"],
    ["Infected", "Infected"],
  ])("the file error %s", (message, want) => expect(errorMessage(message)).toEqual(want));
});

describe("new drives and setup", () => {
  const n1 = { namespaceId: "a", organizationName: "Acme", driveName: "Design", syncing: true };
  const n2 = { namespaceId: "b", organizationName: "Beta", driveName: null, syncing: false };

  it("one banner per notice, none on the choice screen", () => {
    const s = status({ newDrives: [n1, n2] });
    expect(newDriveBanners(s, "home")).toEqual([
      { namespaceId: "a", title: { key: "chooseSync.newDrive.syncing", values: { drive: "\u2068Acme – Design\u2069" } } },
      { namespaceId: "b", title: { key: "chooseSync.newDrive.notSyncing", values: { drive: "\u2068Beta\u2069" } } },
    ]);
    expect(newDriveBanners(s, "chooseSync")).toEqual([]);
    expect(newDriveBanners(null, "home")).toEqual([]);
  });

  it("setup moves to the choice from any other route", () => {
    expect(mustChoose(status({ setupNeeded: true }), "files")).toBe(true);
    expect(mustChoose(status({ setupNeeded: true }), "chooseSync")).toBe(false);
    expect(mustChoose(status(), "files")).toBe(false);
    expect(mustChoose(null, "files")).toBe(false);
  });

  it("the drive signature changes with state, removal and exclusions only", () => {
    const a = status({ namespaces: [drive()] });
    expect(driveSignature(status({ namespaces: [drive({ uploads: 9 })] }))).toBe(driveSignature(a));
    for (const over of [{ state: "syncing" as const }, { removing: true }, { excluded: 1 }]) {
      expect(driveSignature(status({ namespaces: [drive(over)] }))).not.toBe(driveSignature(a));
    }
  });
});

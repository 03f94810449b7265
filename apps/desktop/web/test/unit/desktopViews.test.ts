import { describe, expect, it } from "vitest";
import { clearOutcome, listedEntries, storageRow, storageTotal } from "../../src/desktop/storageView";
import { aboutButton, statusLines, updateBanner } from "../../src/desktop/updateView";
import type { CacheEntry, UpdateStatus } from "../../src/bridge/records";

const entry = (kind: CacheEntry["kind"], bytes: number, items: number, over: Partial<CacheEntry> = {}): CacheEntry =>
  ({ kind, bytes, items, partial: false, clearable: false, held: 0, ...over });

describe("storage section", () => {
  const report = [
    entry("stores", 0, 0), entry("unusedStores", 0, 0), entry("statistics", 300, 2, { clearable: true }),
    entry("keptFolders", 5000, 1, { partial: true }), entry("webView", 0, 0),
  ];

  it("lists stores and webView always, others only with items or bytes, in kind order", () => {
    expect(listedEntries(report).map((e) => e.kind)).toEqual(["webView", "statistics", "keptFolders", "stores"]);
  });

  it("the total is at least when any listed entry is partial", () => {
    expect(storageTotal(listedEntries(report))).toEqual({ bytes: 5300, partial: true });
    expect(storageTotal(listedEntries([entry("stores", 7, 1), entry("unusedStores", 0, 0, { partial: true })]))).toEqual({ bytes: 7, partial: false });
  });

  it("rows: webView never counts items; kept folders open the folder; unclearable stores carry the badge", () => {
    expect(storageRow(entry("webView", 10, 4), true)).toMatchObject({ items: null, clear: false, notClearedBadge: false });
    expect(storageRow(entry("keptFolders", 10, 2), true)).toMatchObject({ items: 2, openFolder: true, notClearedBadge: true });
    expect(storageRow(entry("keptFolders", 10, 2), false).openFolder).toBe(false);
    expect(storageRow(entry("unusedStores", 10, 2, { clearable: true }), true)).toMatchObject({ clear: true, notClearedBadge: false });
  });

  it("a clear that held 2 warns; none held is a success; a failure is on the row", () => {
    expect(clearOutcome("unusedStores", { kind: "unusedStores", held: 2 })).toEqual({ kind: "unusedStores", tone: "warning", held: 2 });
    expect(clearOutcome("statistics", { kind: "statistics", held: 0 })).toEqual({ kind: "statistics", tone: "success" });
    expect(clearOutcome("webView", null)).toEqual({ kind: "webView", tone: "danger" });
  });
});

const update = (phase: UpdateStatus["phase"], over: Partial<UpdateStatus> = {}): UpdateStatus =>
  ({ currentVersion: "1.0.0", channel: "stable", lastCheckedAt: null, phase, ...over });

describe("update line and banner", () => {
  it.each([
    [update("disabled"), ["desktop.about.phase.disabled"]],
    [update("idle"), []],
    [update("idle", { lastCheckedAt: 5 }), ["desktop.about.lastChecked"]],
    [update("upToDate", { lastCheckedAt: 5 }), ["desktop.about.phase.upToDate", "desktop.about.lastChecked"]],
    [update("upToDate"), ["desktop.about.phase.upToDate"]],
    [update("failed", { message: "bad signature" }), ["desktop.about.phase.failed"]],
    [update("ready", { version: "2.0" }), ["desktop.about.phase.ready"]],
  ])("status line of %j", (u, keys) => expect(statusLines(u).map((l) => l.key)).toEqual(keys));

  it("the button: restart when ready, else check (disabled while working), none without updates", () => {
    expect(aboutButton(update("ready"), false)).toEqual({ kind: "restart" });
    expect(aboutButton(update("downloading"), true)).toEqual({ kind: "check", disabled: true });
    expect(aboutButton(update("idle"), true)).toEqual({ kind: "check", disabled: false });
    expect(aboutButton(null, true)).toEqual({ kind: "check", disabled: false });
    expect(aboutButton(update("disabled"), false)).toBeNull();
  });

  it("Later hides a version until another arrives; a required update cannot be dismissed", () => {
    const ready = update("ready", { version: "2.0", required: false, rollback: false });
    expect(updateBanner(ready, "")).toMatchObject({ tone: "info", title: { key: "desktop.banner.ready" }, restart: true, later: true });
    expect(updateBanner(ready, "2.0")).toBeNull();
    expect(updateBanner({ ...ready, version: "2.1" }, "2.0")).not.toBeNull();
    const required = { ...ready, required: true };
    expect(updateBanner(required, "2.0")).toMatchObject({ tone: "danger", title: { key: "desktop.banner.required" }, body: { key: "desktop.banner.requiredBody" }, later: false });
    expect(updateBanner({ ...ready, rollback: true }, "")?.title.key).toBe("desktop.banner.rollback");
    expect(updateBanner(update("manual", { version: "3", required: true }), "3")).toMatchObject({ tone: "danger", restart: false });
    expect(updateBanner(update("manual", { version: "3", required: false }), "3")).toBeNull();
    expect(updateBanner(update("installing", { version: "3" }), "3")?.title.key).toBe("desktop.banner.installing");
    expect(updateBanner(update("checking"), "")).toBeNull();
  });
});

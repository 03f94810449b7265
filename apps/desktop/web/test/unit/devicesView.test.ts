import { describe, expect, it } from "vitest";
import { actions, backupLine, limitNote, nameProblem, outcomeChip, platformLine, wipeChip, wipeLine, type Device } from "../../src/devices/devicesView";

const opened = Date.parse("2026-12-16T10:00:00Z");
const ago = (s: number) => new Date(opened - s * 1000).toISOString();
const device = (over: Partial<Device> = {}): Device => ({
  id: "d1", name: "Laptop", platform: "linux", current: false, createdAt: "2026-01-01T00:00:00Z", wipe: null, ...over,
});
const keys = (parts: Array<{ key: string }> | null) => parts?.map((p) => p.key) ?? null;

describe("device rows", () => {
  it.each([
    ["seen 299 s ago is active", device({ lastSeenAt: ago(299) }), "devices.activeNow"],
    ["seen 301 s ago is last seen", device({ lastSeenAt: ago(301) }), "devices.lastSeen"],
    ["the current device is active", device({ current: true, lastSeenAt: ago(9999) }), "devices.activeNow"],
    ["never seen", device(), "devices.notSeen"],
  ])("%s", (_n, d, want) => expect(keys(platformLine(d, opened))).toEqual(["devices.platforms.linux", want, "devices.signedIn"]));

  it("a wipe request hides activity and buttons and says who asked", () => {
    const d = device({ appVersion: "1.2", lastSeenAt: ago(10), wipe: { status: "pending", requestedAt: ago(60) } });
    expect(keys(platformLine(d, opened))).toEqual(["devices.platforms.linux", "devices.version", "devices.signedIn"]);
    expect(actions(d)).toEqual({ rename: false, signOut: false, wipe: false });
    expect(wipeChip(d)).toEqual({ key: "devices.wipe.chips.pending", tone: "warning" });
    expect(keys(wipeLine(d))).toEqual(["devices.wipe.pending", "devices.wipe.youAsked", "devices.wipe.lastChecked"]);
    const byOrg = device({ wipe: { status: "done", requestedAt: ago(60), completedAt: ago(5), organizationName: "Acme" } });
    expect(wipeLine(byOrg)).toEqual([
      { key: "devices.wipe.done", values: { date: ago(5) }, dates: ["date"] },
      { key: "devices.wipe.askedByOrg", values: { name: "—", organization: "Acme", date: ago(60) }, dates: ["date"] },
    ]);
    expect(wipeChip(byOrg)?.tone).toBe("neutral");
    expect(keys(wipeLine(device({ wipe: { status: "acknowledged", requestedAt: ago(1) } })))).toEqual(["devices.wipe.acknowledged", "devices.wipe.youAsked"]);
    expect(wipeLine(device())).toBeNull();
  });

  it.each([
    ["another computer", device(), { rename: true, signOut: true, wipe: true }],
    ["this device", device({ current: true }), { rename: true, signOut: true, wipe: false }],
    ["a browser", device({ platform: "web" }), { rename: true, signOut: true, wipe: false }],
  ])("actions of %s", (_n, d, want) => expect(actions(d)).toEqual(want));

  it("names count code points: 121 letters are refused, 120 emoji accepted", () => {
    expect(nameProblem("a".repeat(121), "x")).toBe("tooLong");
    expect(nameProblem("😀".repeat(120), "x")).toBeNull();
    expect(nameProblem("  x ", "x")).toBe("unchanged");
    expect(nameProblem("   ", "x")).toBe("empty");
  });

  it("the limit note: none at -1, warning once reached", () => {
    expect(limitNote({ items: [], limit: -1, counted: 9 })).toBeNull();
    expect(limitNote({ items: [], limit: 3, counted: 3 })?.tone).toBe("warning");
    expect(limitNote({ items: [], limit: 3, counted: 2 })?.tone).toBe("info");
  });

  it.each([
    ["owner", true], ["admin", true], ["member", false], ["billing", false], ["guest", false], [undefined, false],
  ])("the upgrade link for the role %s: %s", (role, offered) => {
    expect(limitNote({ items: [], limit: 3, counted: 3 }, role)?.upgrade).toBe(offered);
  });
});

describe("camera backups", () => {
  const b = { deviceId: "d1", state: "up_to_date", done: 5, waiting: 2, failed: 0 };
  it.each([
    ["not in the plan whatever the state", { available: false, items: [{ ...b, reason: "wifi" }] }, ["devices.backup.notIncluded", "devices.backup.counts"]],
    ["a reason", { available: true, items: [{ ...b, reason: "wifi", failed: 1 }] }, ["mobile.backup.reasons.wifi", "devices.backup.counts", "devices.backup.failed"]],
    ["up to date", { available: true, items: [{ ...b, lastBackupAt: "2026-01-01T00:00:00Z" }] }, ["devices.backup.upToDate", "devices.backup.counts", "devices.backup.last"]],
    ["backing up", { available: true, items: [{ ...b, state: "running" }] }, ["devices.backup.backingUp", "devices.backup.counts"]],
    ["another device's entry", { available: true, items: [{ ...b, deviceId: "d2" }] }, null],
  ])("%s", (_n, backups, want) => expect(keys(backupLine(backups, "d1"))).toEqual(want));
});

describe("sign-in history", () => {
  it.each([
    ["success", "success"], ["wrong_password", "warning"], ["locked", "danger"], ["suspended", "danger"],
    ["mfa_failed", "warning"], ["passkey_failed", "warning"],
  ])("outcome %s", (outcome, tone) => expect(outcomeChip(outcome)).toEqual({ key: `devices.history.outcomes.${outcome}`, tone }));
});

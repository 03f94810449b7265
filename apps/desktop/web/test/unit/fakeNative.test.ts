// The fake shell's model of the native sync manager, tray and updater,
// against the native rules the page relies on.
import { afterEach, describe, expect, it } from "vitest";
import { installShell, removeShell } from "../fake-shell";

afterEach(removeShell);

const ns = (n: number) => `00000000-0000-4000-8000-00000000000${n}`;
const drive = (n: number, over: Record<string, unknown> = {}) => ({ namespaceId: ns(n), organizationName: "Acme", ...over });
const call = (shell: ReturnType<typeof installShell>, command: string, args: Record<string, unknown> = {}) => shell.bridge.invoke(command, args);

describe("fake native status", () => {
  it.each([
    ["no drives: starting", {}, "starting", null],
    ["every drive off: not_synced even while paused", { paused: true, drives: [drive(1, { enabled: false, kept: true })] }, "not_synced", null],
    ["paused beats the drives", { paused: true, drives: [drive(1, { status: { state: "error" } })] }, "paused", "user"],
    ["signed out beats everything", { stoppedReason: "device_revoked", paused: true, drives: [drive(1)] }, "signed_out", "device_revoked"],
    ["syncing beats offline and error", { drives: [drive(1, { status: { state: "error" } }), drive(2, { status: { state: "syncing" } })] }, "syncing", null],
    ["a drive's paused reason passes up", { drives: [drive(1, { status: { state: "paused", reason: "quota_exceeded" } })] }, "paused", "quota_exceeded"],
    ["all removed", { drives: [drive(1, { status: { state: "removed" } })] }, "removed", "access_removed"],
  ])("%s", async (_n, native, state, reason) => {
    const shell = installShell({ native } as never);
    expect(await call(shell, "sync_status")).toMatchObject({ state, reason });
  });

  it("setup and notices follow the bindings; a dismissal clears only the listed ones", async () => {
    const shell = installShell({ native: { setUp: false, drives: [drive(1, { notice: true }), drive(2, { notice: true })] } } as never);
    expect(await call(shell, "sync_status")).toMatchObject({ setupNeeded: true, newDrives: [{ namespaceId: ns(1) }, { namespaceId: ns(2) }] });
    await call(shell, "sync_dismiss_notices", { namespaceIds: [ns(2)] });
    await call(shell, "sync_finish_setup");
    expect(await call(shell, "sync_status")).toMatchObject({ setupNeeded: false, newDrives: [{ namespaceId: ns(1) }] });
  });
});

describe("fake native settings", () => {
  it("bandwidth limits between 0 and 1,000,000,000, else the fixed failure text", async () => {
    const shell = installShell({ native: {} } as never);
    await expect(call(shell, "sync_set_bandwidth", { limits: { upload: 1_000_000_000, download: 0 } })).resolves.toBeNull();
    for (const bad of [-1, 1_000_000_001, 1.5]) {
      await expect(call(shell, "sync_set_bandwidth", { limits: { upload: bad, download: 0 } })).rejects.toBe("bandwidth settings could not be saved");
    }
    expect(await call(shell, "sync_bandwidth")).toEqual({ upload: 1_000_000_000, download: 0 });
  });

  it("the cache report marks only unused stores and statistics clearable, and webView cannot be cleared", async () => {
    const shell = installShell({ native: { caches: { stores: { bytes: 1, items: 1 }, unusedStores: { bytes: 5, items: 2, held: 2 }, statistics: { bytes: 3, items: 1 }, keptFolders: { bytes: 0, items: 0 }, webView: { bytes: 9 } } } } as never);
    const report = (await call(shell, "cache_report")) as Array<{ kind: string; clearable: boolean }>;
    expect(report.map((e) => [e.kind, e.clearable])).toEqual([["stores", false], ["unusedStores", false], ["statistics", true], ["keptFolders", false], ["webView", false]]);
    await expect(call(shell, "cache_clear", { kind: "webView" })).rejects.toBe("unsupported");
    await expect(call(shell, "cache_clear", { kind: "stores" })).rejects.toBe("this data cannot be cleared");
    expect(await call(shell, "cache_clear", { kind: "unusedStores" })).toEqual({ kind: "unusedStores", cleared: 0, held: 2 });
  });

  it("files on demand cannot be turned on; the alert hub refuses empty titles and repeated ids", async () => {
    const shell = installShell({ native: {} } as never);
    await expect(call(shell, "sync_set_streaming", { enabled: true, keepCopy: true })).rejects.toBe("streaming could not be changed");
    expect(await call(shell, "notification_show", { id: "n1", title: " \u0007 ", body: "b" })).toBe(false);
    expect(await call(shell, "notification_show", { id: "n1", title: "Shared", body: "b" })).toBe(true);
    expect(await call(shell, "notification_show", { id: "n1", title: "Shared", body: "b" })).toBe(false);
    expect(await call(shell, "notification_show", { id: "x".repeat(65), title: "Shared", body: "b" })).toBe(false);
  });

  it("a channel change drops to idle and checks again", async () => {
    const shell = installShell({ native: { update: { phase: "ready", version: "2.0" } } } as never);
    const seen: string[] = [];
    const handler = shell.bridge.registerHandler((e) => seen.push((e.payload as { phase: string }).phase));
    await call(shell, "plugin:event|listen", { event: "update://status", handler });
    await call(shell, "update_set_channel", { channel: "beta" });
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual(["idle", "checking", "upToDate"]);
    expect(await call(shell, "update_status")).toMatchObject({ channel: "beta", phase: "upToDate" });
  });
});

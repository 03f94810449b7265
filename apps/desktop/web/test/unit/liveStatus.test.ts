import { afterEach, describe, expect, it, vi } from "vitest";
import { makeSyncService } from "../../src/bridge/services";
import { watchLiveStatus } from "../../src/sync/useLiveStatus";
import { installShell, removeShell } from "../fake-shell";

afterEach(() => {
  vi.useRealTimers();
  removeShell();
});

const settle = () => new Promise((r) => setImmediate(r));

describe("live sync status", () => {
  it("polls at once and every 1,000 ms; whatever arrives last wins", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const shell = installShell({ syncStatus: { drives: [], n: 1 } });
    const seen: unknown[] = [];
    const stop = watchLiveStatus(makeSyncService(), (s) => seen.push((s as unknown as { n: number }).n));
    await settle();
    expect(seen).toEqual([1]);
    shell.emit("sync://status", { n: 2 });
    expect(seen.at(-1)).toBe(2);
    let releasePoll!: (v: unknown) => void;
    shell.script("sync_status", { hold: new Promise((r) => (releasePoll = r)) });
    vi.advanceTimersByTime(1000);
    shell.emit("sync://status", { n: 3 });
    releasePoll({ n: 4 }); // the poll answered after the event
    await settle();
    expect(seen.at(-1)).toBe(4);
    expect(shell.commands().filter((c) => c === "sync_status")).toHaveLength(2);
    shell.script("sync_status", { reject: "busy" });
    vi.advanceTimersByTime(1000);
    await settle();
    expect(seen.at(-1)).toBe(4);
    stop();
    vi.advanceTimersByTime(5000);
    expect(shell.commands().filter((c) => c === "sync_status")).toHaveLength(3);
  });

  it("a stop before the listen is confirmed ends it once confirmed and drops later payloads", async () => {
    const shell = installShell({ syncStatus: null });
    let confirm!: (id: unknown) => void;
    shell.script("plugin:event|listen", { hold: new Promise((r) => (confirm = r)) });
    const seen: unknown[] = [];
    const stop = watchLiveStatus(makeSyncService(), (s) => seen.push(s));
    stop();
    await settle();
    expect(shell.commands()).not.toContain("plugin:event|unlisten");
    confirm(77);
    await settle();
    expect(shell.calls.filter((c) => c.command === "plugin:event|unlisten")).toEqual([
      { command: "plugin:event|unlisten", args: { event: "sync://status", eventId: 77 } },
    ]);
    shell.emit("sync://status", { late: true });
    expect(seen.filter((s) => s !== null)).toEqual([]);
  });
});

import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeDesktopService, makeSyncService } from "../../src/bridge/services";
import { watchDeepLinks, watchNavigation } from "../../src/bridge/watchers";
import type { Route } from "../../src/routes/routes";
import { useUpdateStatus } from "../../src/desktop/useUpdateStatus";
import { kStatusPollMs, useLiveStatus } from "../../src/sync/useLiveStatus";
import { installShell, removeShell } from "../fake-shell";
import { forgetShown, setShown, settle } from "./visibility";

afterEach(() => {
  cleanup();
  removeShell();
  vi.useRealTimers();
  forgetShown();
});

// A status whose members count their reads, so that a test sees whether a
// payload was looked at at all.
function countedStatus(n: number, reads: { count: number }) {
  const status = {};
  for (const [key, value] of Object.entries({ drives: [], n })) {
    Object.defineProperty(status, key, { enumerable: true, get: () => (reads.count++, value) });
  }
  return status;
}

describe("state events while the document is hidden", () => {
  it("a hidden page left N status events reads none and applies only the last, once, when shown", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const shell = installShell({ syncStatus: { drives: [], n: 0 } });
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useLiveStatus(makeSyncService());
    });
    await settle();
    expect((result.current as unknown as { n: number }).n).toBe(0);

    setShown(false);
    const rendersHidden = renders;
    const reads = { count: 0 };
    for (let n = 1; n <= 5; n++) act(() => shell.emit("sync://status", countedStatus(n, reads)));
    act(() => vi.advanceTimersByTime(kStatusPollMs * 60));
    expect(reads.count).toBe(0);
    expect(renders).toBe(rendersHidden);
    expect((result.current as unknown as { n: number }).n).toBe(0);

    // Shown: the held event at once; the poll that starts then answers later.
    shell.script("sync_status", { hold: new Promise(() => undefined) });
    setShown(true);
    expect((result.current as unknown as { n: number }).n).toBe(5);
    expect(renders).toBe(rendersHidden + 1);

    // Shown again after another hide with nothing new: nothing stale replays.
    setShown(false);
    setShown(true);
    expect((result.current as unknown as { n: number }).n).toBe(5);
  });

  it("update status is held the same way", async () => {
    const shell = installShell();
    shell.script("update_status", { resolve: { phase: "idle", n: 0 } });
    const { result } = renderHook(() => useUpdateStatus(makeDesktopService(async () => false)));
    await settle();
    setShown(false);
    act(() => shell.emit("update://status", { phase: "checking", n: 1 }));
    act(() => shell.emit("update://status", { phase: "idle", n: 2 }));
    expect((result.current as unknown as { n: number }).n).toBe(0);
    setShown(true);
    expect((result.current as unknown as { n: number }).n).toBe(2);
  });

  it("an update answer and an event heard while hidden keep their order", async () => {
    const shell = installShell();
    let answer!: (v: unknown) => void;
    shell.script("update_status", { hold: new Promise((r) => (answer = r)) });
    setShown(false);
    const { result } = renderHook(() => useUpdateStatus(makeDesktopService(async () => false)));
    await settle();
    act(() => shell.emit("update://status", { phase: "checking", n: 1 }));
    answer({ phase: "idle", n: 2 });
    await settle();
    expect(result.current).toBeNull();
    setShown(true);
    expect((result.current as unknown as { n: number }).n).toBe(2);
  });

  it("a view gone while hidden is handed nothing when shown", async () => {
    const shell = installShell({ syncStatus: null });
    const seen: unknown[] = [];
    const stop = makeSyncService().subscribe((s) => seen.push(s));
    await settle();
    setShown(false);
    act(() => shell.emit("sync://status", { n: 1 }));
    stop();
    setShown(true);
    expect(seen).toEqual([]);
  });

  it("one-off events are all handled while hidden", async () => {
    const shell = installShell();
    const routes: Route[] = [];
    const stopNavigation = watchNavigation((r) => routes.push(r), () => undefined);
    shell.script("deep_link_take", { resolve: [] });
    const links: Route[] = [];
    const stopLinks = watchDeepLinks((r) => links.push(r));
    await settle();
    setShown(false);
    act(() => shell.emit("app://navigate", { route: "sync" }));
    act(() => shell.emit("app://navigate", { route: "conflicts" }));
    shell.script("deep_link_take", { resolve: [{ kind: "billing", organizationId: "o", checkoutId: "c1" }] });
    act(() => shell.emit("deep-link://received", null));
    await settle();
    expect(routes).toEqual([{ name: "sync" }, { name: "conflicts" }]);
    expect(links).toEqual([{ name: "billing", organization: "o", checkout: "c1" }]);
    expect(shell.commands().filter((c) => c === "deep_link_take")).toHaveLength(2);
    stopNavigation();
    stopLinks();
  });
});

import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeSyncService } from "../../src/bridge/services";
import { makeDateFormatter, nextRelativeChange } from "../../src/format/format";
import { useChangeClock } from "../../src/state/changeClock";
import { kStatusPollMs, useLiveStatus } from "../../src/sync/useLiveStatus";
import { installShell, removeShell } from "../fake-shell";
import { forgetShown, setShown, settle } from "./visibility";

afterEach(() => {
  cleanup();
  removeShell();
  vi.useRealTimers();
  forgetShown();
});

describe("status polling while the document is hidden", () => {
  it("stops while hidden, polls once at once when shown, and takes the status heard while hidden", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const shell = installShell({ syncStatus: { drives: [], n: 1 } });
    const polls = () => shell.commands().filter((c) => c === "sync_status").length;
    const sync = makeSyncService();
    const { result } = renderHook(() => useLiveStatus(sync));
    await settle();
    expect(polls()).toBe(1);
    act(() => vi.advanceTimersByTime(kStatusPollMs * 2));
    expect(polls()).toBe(3);

    setShown(false);
    act(() => vi.advanceTimersByTime(kStatusPollMs * 60));
    expect(polls()).toBe(3);
    act(() => shell.emit("sync://status", { drives: [], n: 2 }));
    expect((result.current as unknown as { n: number }).n).toBe(1);

    setShown(true);
    expect((result.current as unknown as { n: number }).n).toBe(2);
    expect(polls()).toBe(4);
    setShown(true); // a repeated "visible" starts no second timer
    act(() => vi.advanceTimersByTime(kStatusPollMs));
    expect(polls()).toBe(5);
  });

  it("a view mounted while hidden asks nothing until shown", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const shell = installShell({ syncStatus: null });
    const polls = () => shell.commands().filter((c) => c === "sync_status").length;
    setShown(false);
    const sync = makeSyncService();
    const { unmount } = renderHook(() => useLiveStatus(sync));
    act(() => vi.advanceTimersByTime(kStatusPollMs * 10));
    expect(polls()).toBe(0);
    setShown(true);
    expect(polls()).toBe(1);
    unmount();
    setShown(false);
    setShown(true); // an unmounted view no longer listens
    act(() => vi.advanceTimersByTime(kStatusPollMs * 10));
    expect(polls()).toBe(1);
  });
});

describe("the clock of times past", () => {
  // A time 10 minutes past reads "10 minutes ago" until just after 10.5 minutes.
  it("moves on only when a text changes, stops while hidden, and catches up when shown", () => {
    vi.useFakeTimers({ now: Date.parse("2026-06-01T12:00:00Z") });
    const f = makeDateFormatter("en", {}, "UTC");
    const at = Date.now() - 10 * 60_000;
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return f.relative(at, useChangeClock((now) => nextRelativeChange(at, now)));
    });
    const first = renders;
    act(() => vi.advanceTimersByTime(29_000));
    expect([result.current, renders]).toEqual(["10 minutes ago", first]);
    act(() => vi.advanceTimersByTime(1_001));
    expect([result.current, renders]).toEqual(["11 minutes ago", first + 1]);

    setShown(false);
    act(() => vi.advanceTimersByTime(5 * 60_000));
    expect([result.current, renders]).toEqual(["11 minutes ago", first + 1]);
    setShown(true);
    expect(result.current).toBe("16 minutes ago");
  });

  it("reads a time that came after the clock last moved against the time now", () => {
    vi.useFakeTimers({ now: Date.parse("2026-06-01T12:00:00Z") });
    const f = makeDateFormatter("en", {}, "UTC");
    const { result, rerender } = renderHook(({ at }) => f.relative(at, useChangeClock((now) => nextRelativeChange(at, now))), {
      initialProps: { at: Date.now() - 2 * 3600_000 },
    });
    expect(result.current).toBe("2 hours ago");
    // Ten minutes on, no text has changed, so the clock has not moved.
    vi.setSystemTime(Date.now() + 10 * 60_000);
    rerender({ at: Date.now() - 60_000 });
    expect(result.current).toBe("1 minute ago");
  });
});

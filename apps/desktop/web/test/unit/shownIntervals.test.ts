import { afterEach, describe, expect, it, vi } from "vitest";
import type { Visibility } from "../../src/feed/shown";
import { shownIntervals } from "../../src/state/shownIntervals";

afterEach(() => vi.useRealTimers());

function fakeDocument() {
  const target = new EventTarget();
  const doc = Object.assign(target, { visibilityState: "visible" }) as unknown as Visibility & { visibilityState: string };
  const set = (shown: boolean) => {
    doc.visibilityState = shown ? "visible" : "hidden";
    target.dispatchEvent(new Event("visibilitychange"));
  };
  return { doc, set };
}

describe("the query cache's intervals while the document is hidden", () => {
  it("tick only while shown; a tick missed while hidden comes at once when shown, else the rest of the period", () => {
    vi.useFakeTimers();
    const { doc, set } = fakeDocument();
    const timers = shownIntervals(doc, () => Date.now());
    const ticks: number[] = [];
    const start = Date.now();
    timers.setInterval(() => ticks.push(Date.now() - start), 30_000);
    vi.advanceTimersByTime(30_000);
    expect(ticks).toEqual([30_000]);

    // Hidden for ten minutes: no tick, then one at once.
    set(false);
    vi.advanceTimersByTime(600_000);
    expect(ticks).toEqual([30_000]);
    expect(vi.getTimerCount()).toBe(0);
    set(true);
    expect(ticks).toEqual([30_000, 630_000]);
    vi.advanceTimersByTime(30_000);
    expect(ticks.at(-1)).toBe(660_000);

    // Hidden for less than a period: the tick keeps its time.
    vi.advanceTimersByTime(10_000);
    set(false);
    vi.advanceTimersByTime(5_000);
    set(true);
    expect(ticks.at(-1)).toBe(660_000);
    vi.advanceTimersByTime(15_000);
    expect(ticks.at(-1)).toBe(690_000);
  });

  it("a cleared interval stays cleared across showing, also one that clears itself as it ticks", () => {
    vi.useFakeTimers();
    const { doc, set } = fakeDocument();
    const timers = shownIntervals(doc, () => Date.now());
    let a = 0;
    let b = 0;
    const ida = timers.setInterval(() => void a++, 1000);
    const idb: number = timers.setInterval(() => {
      b++;
      timers.clearInterval(idb);
    }, 1000);
    set(false);
    timers.clearInterval(ida);
    vi.advanceTimersByTime(5000);
    set(true);
    vi.advanceTimersByTime(5000);
    expect([a, b]).toEqual([0, 1]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("an interval made while hidden waits for the document to be shown", () => {
    vi.useFakeTimers();
    const { doc, set } = fakeDocument();
    set(false);
    const timers = shownIntervals(doc, () => Date.now());
    let n = 0;
    timers.setInterval(() => void n++, 1000);
    vi.advanceTimersByTime(10_000);
    expect(n).toBe(0);
    set(true);
    expect(n).toBe(1);
  });
});

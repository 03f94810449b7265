// The timers of the query cache (`timeoutManager`), with its intervals (each
// query's `refetchInterval`) off while the document is hidden: the cache
// fetches nothing then anyway, but its timers would still wake the page.
// When shown again, an interval whose tick fell due while hidden ticks at
// once, so that what it keeps fresh catches up; one that did not resumes
// with the rest of its period. Timeouts (staleness, clean-up) run as usual.
// Main thread only.
import type { TimeoutCallback, TimeoutProvider } from "@tanstack/react-query";
import { isShown, onShownChange, pageDocument, type Visibility } from "../feed/shown";

interface Interval {
  tick: TimeoutCallback;
  ms: number;
  last: number; // when it last ticked, or was made
  timer?: ReturnType<typeof setInterval> | undefined;
  resume?: ReturnType<typeof setTimeout> | undefined;
}

export function shownIntervals(doc: Visibility | undefined = pageDocument(), now: () => number = Date.now): TimeoutProvider<number> {
  const live = new Map<number, Interval>();
  let made = 0;
  const tick = (id: number, e: Interval) => {
    e.last = now();
    e.tick();
    return live.has(id);
  };
  const run = (id: number, e: Interval) => {
    e.timer = setInterval(() => tick(id, e), e.ms);
  };
  const halt = (e: Interval) => {
    clearInterval(e.timer);
    clearTimeout(e.resume);
    e.timer = undefined;
    e.resume = undefined;
  };
  const resume = (id: number, e: Interval) => {
    const rest = e.last + e.ms - now();
    if (rest <= 0) {
      if (tick(id, e)) run(id, e);
      return;
    }
    e.resume = setTimeout(() => {
      e.resume = undefined;
      if (tick(id, e)) run(id, e);
    }, rest);
  };
  onShownChange(doc, (shown) => {
    for (const [id, e] of [...live]) {
      if (!shown) halt(e);
      else if (e.timer === undefined && e.resume === undefined) resume(id, e);
    }
  });
  return {
    setTimeout: (callback, delay) => setTimeout(callback, delay) as unknown as number,
    clearTimeout: (id) => clearTimeout(id as number),
    setInterval(callback, delay) {
      const id = ++made;
      const e: Interval = { tick: callback, ms: delay, last: now() };
      live.set(id, e);
      if (isShown(doc)) run(id, e);
      return id;
    },
    clearInterval(id) {
      const e = live.get(id as number);
      if (!e) return;
      halt(e);
      live.delete(id as number);
    },
  };
}

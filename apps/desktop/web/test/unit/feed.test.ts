import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import { cursorGate, runChangeFeed, serialRefresh } from "../../src/feed/changes";
import { lead } from "../../src/feed/leader";
import type { Visibility } from "../../src/feed/shown";

// A scripted service: each poll takes the next answer; a test waits on the
// poll count instead of on time.
function scriptedFeed(answers: Array<{ changed: boolean; cursor: number } | "fail" | "hang">) {
  const asked: string[] = [];
  const waiters: Array<() => void> = [];
  const fetch = (async (url: string, init: RequestInit) => {
    asked.push(url);
    waiters.splice(0).forEach((w) => w());
    const next = answers.shift() ?? "hang";
    if (next === "fail") throw new TypeError("failed to fetch");
    if (next === "hang") {
      return new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    }
    return new Response(JSON.stringify(next), { status: 200 });
  }) as unknown as typeof globalThis.fetch;
  const api = createApi({ baseUrl: "http://svc", tokenSource: () => "t", onUnauthorized: async () => false, onReauth: async () => false, fetch });
  const polls = (n: number) =>
    new Promise<void>((resolve) => {
      const check = () => (asked.length >= n ? resolve() : waiters.push(check));
      check();
    });
  return { api, asked, polls };
}

describe("change feed", () => {
  it("hands on changed cursors only and polls again at once with the newest cursor", async () => {
    const { api, asked, polls } = scriptedFeed([{ changed: false, cursor: 5 }, { changed: true, cursor: 9 }, { changed: true, cursor: 7 }]);
    const stop = new AbortController();
    const seen: number[] = [];
    const done = runChangeFeed({ api, namespaceId: "ns/1", cursor: 5, signal: stop.signal, onCursor: (c) => seen.push(c) });
    await polls(4);
    stop.abort();
    await done;
    expect(asked[0]).toBe("http://svc/v1/namespaces/ns%2F1/changes/wait?cursor=5&timeoutSeconds=55");
    expect(asked[1]).toContain("cursor=5&");
    expect(asked[2]).toContain("cursor=9&");
    expect(asked[3]).toContain("cursor=9&");
    expect(seen).toEqual([9, 7]);
  });

  it("the cursor gate refreshes only for a greater cursor", () => {
    const gate = cursorGate(10);
    expect([gate(10), gate(9), gate(11), gate(11), gate(12)]).toEqual([false, false, true, false, true]);
  });

  it("backs off 1, 2, 4 … 30 s after failures; an answer or an online event resets it", async () => {
    const answers: Array<"fail" | { changed: boolean; cursor: number }> = [...Array(7).fill("fail"), { changed: false, cursor: 1 }, "fail", "fail", "fail"];
    const { api } = scriptedFeed(answers);
    const online = new EventTarget();
    const waits: number[] = [];
    const stop = new AbortController();
    const sleep = async (ms: number) => {
      waits.push(ms);
      if (waits.length === 9) online.dispatchEvent(new Event("online"));
      if (waits.length === 10) stop.abort();
    };
    await runChangeFeed({ api, namespaceId: "n", cursor: 1, signal: stop.signal, onCursor: () => undefined, sleep, online });
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 1000, 2000, 1000]);
  });

  it("stopping aborts the running request and ends the feed", async () => {
    const { api, polls } = scriptedFeed([]);
    const stop = new AbortController();
    const done = runChangeFeed({ api, namespaceId: "n", cursor: 1, signal: stop.signal, onCursor: () => undefined });
    await polls(1);
    stop.abort();
    await expect(done).resolves.toBeUndefined();
  });
});

describe("leader", () => {
  it("without locks or channels a window leads alone", async () => {
    const got: number[] = [];
    const states: string[] = [];
    let signal: AbortSignal | undefined;
    const stop = lead<number, string>(
      "ulo-drive:changes:x",
      (l) => {
        signal = l.signal;
        l.state("open");
        l.message(4);
      },
      { onMessage: (m) => got.push(m), onState: (s) => states.push(s) },
      { locks: undefined, channel: undefined },
    );
    await Promise.resolve();
    expect(got).toEqual([4]);
    expect(states).toEqual(["open"]);
    stop();
    expect(signal?.aborted).toBe(true);
  });
});

// A document whose visibility the test flips.
function fakeDocument(shown: boolean) {
  const target = new EventTarget();
  const doc = Object.assign(target, { visibilityState: shown ? "visible" : "hidden" }) as unknown as Visibility & { visibilityState: string };
  const set = (to: boolean) => {
    doc.visibilityState = to ? "visible" : "hidden";
    target.dispatchEvent(new Event("visibilitychange"));
  };
  return { doc, set };
}

describe("leading only while shown", () => {
  it("a hidden window stops its work and leads again, from where it was, once shown", async () => {
    const { api, asked, polls } = scriptedFeed([{ changed: true, cursor: 8 }]);
    const { doc, set } = fakeDocument(true);
    const gate = cursorGate(5);
    const seen: number[] = [];
    const signals: AbortSignal[] = [];
    const stop = lead<number, string>(
      "ulo-drive:changes:n",
      (l) => {
        signals.push(l.signal);
        return runChangeFeed({ api, namespaceId: "n", cursor: gate.last(), signal: l.signal, onCursor: (c) => l.message(c) });
      },
      { onMessage: (c) => gate(c) && seen.push(c), onState: () => undefined },
      { locks: undefined, channel: undefined },
      { whileShown: doc },
    );
    await polls(2); // the change, then a poll held open after cursor 8
    set(false);
    expect(signals.map((s) => s.aborted)).toEqual([true]);
    set(false); // a repeated "hidden" changes nothing
    set(true);
    await polls(3);
    expect(signals.map((s) => s.aborted)).toEqual([true, false]);
    expect(asked[2]).toContain("cursor=8&");
    expect(seen).toEqual([8]);
    stop();
    expect(signals[1]!.aborted).toBe(true);
  });

  it("a window made while hidden does not start its work until shown", async () => {
    const { doc, set } = fakeDocument(false);
    let runs = 0;
    const stop = lead<number, string>("x", () => void runs++, { onMessage: () => undefined, onState: () => undefined },
      { locks: undefined, channel: undefined }, { whileShown: doc });
    expect(runs).toBe(0);
    set(true);
    expect(runs).toBe(1);
    stop();
    set(false);
    set(true);
    expect(runs).toBe(1);
  });
});

describe("refreshing for a burst of changes", () => {
  it("never overlaps a run, and follows the last trigger with one more run", async () => {
    const runs: Array<() => void> = [];
    let active = 0;
    let most = 0;
    const trigger = serialRefresh(() => new Promise<void>((done) => {
      active++;
      most = Math.max(most, active);
      runs.push(() => {
        active--;
        done();
      });
    }));
    const settle = () => new Promise((r) => setTimeout(r, 0));
    trigger();
    for (let i = 0; i < 5; i++) trigger(); // during the first run
    expect(runs).toHaveLength(1);
    runs[0]!();
    await settle();
    expect(runs).toHaveLength(2); // the five coalesced into one
    runs[1]!();
    await settle();
    expect(runs).toHaveLength(2);
    trigger();
    expect(runs).toHaveLength(3);
    runs[2]!();
    await settle();
    expect(most).toBe(1);
  });
});

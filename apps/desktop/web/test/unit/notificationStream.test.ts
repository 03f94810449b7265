import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import type { StreamEvent } from "../../src/notifications/events";
import { runNotificationStream } from "../../src/notifications/stream";

// Each answer is a status with headers, or a stream body of the given chunks.
type Answer = { status: number; headers?: Record<string, string> } | { body: string[] } | "network";

async function run(answers: Answer[], fresh: boolean[] = []) {
  const controller = new AbortController();
  const waits: number[] = [];
  const events: StreamEvent[] = [];
  const states: boolean[] = [];
  const lastIds: (string | null)[] = [];
  let n = 0;
  const api = createApi({
    baseUrl: "http://service.test",
    tokenSource: () => "token",
    onUnauthorized: async () => false,
    onReauth: async () => false,
    fetch: async (_url, init) => {
      lastIds.push(new Headers(init?.headers).get("Last-Event-ID"));
      const a = answers[n++];
      if (!a || a === "network") throw new TypeError("failed");
      if ("status" in a) return new Response("{}", { status: a.status, headers: a.headers ?? {} });
      const bytes = a.body.map((c) => new TextEncoder().encode(c));
      return new Response(new ReadableStream({ pull(c) { const next = bytes.shift(); if (next) c.enqueue(next); else c.close(); } }), { status: 200 });
    },
  });
  let checks = 0;
  await runNotificationStream({
    api,
    ensureFresh: async () => fresh[checks++] ?? true,
    signal: controller.signal,
    onEvent: (e) => events.push(e),
    onConnected: (c) => states.push(c),
    online: new EventTarget(),
    sleep: async (ms) => {
      waits.push(ms);
      if (n >= answers.length) controller.abort();
    },
  });
  return { waits, events, states, lastIds };
}

describe("live stream", () => {
  it("waits out 429 by Retry-After capped at 300 s, 30 s without it, and backs off on other failures", async () => {
    const r = await run([{ status: 429, headers: { "Retry-After": "600" } }, { status: 429 }, { status: 503 }, "network", { status: 500 }]);
    expect(r.waits).toEqual([300_000, 30_000, 4_000, 8_000, 16_000]);
    expect(r.states).toEqual([false, false, false, false, false]);
  });

  it("reconnects after 0 s for reauth and 1 s for reconnect, sending the last event id", async () => {
    const r = await run([
      { body: ["event: notification\nid: 4\ndata: {\"id\":\"a\"}\n\n", "event: reauth\nid: 5\ndata: x\n\nevent: notification\ndata: {}\n\n"] },
      { body: ["event: reconnect\nid: 6\n", "data: x\n\n"] },
      { body: [] },
    ]);
    expect(r.waits).toEqual([0, 1000, 1000]);
    expect(r.lastIds).toEqual([null, "5", "6"]);
    // The synthetic open, the notification; nothing after the reauth.
    expect(r.events.map((e) => e.event)).toEqual(["open", "notification", "open", "open"]);
    expect(r.states).toEqual([true, true, true, false]);
  });

  it("hands on session_ended before reconnecting, and resets the back-off after a connection", async () => {
    const r = await run([{ status: 500 }, { status: 500 }, { body: ["event: session_ended\ndata: {}\n\n"] }, { status: 500 }]);
    expect(r.waits).toEqual([1000, 2000, 1000, 1000]);
    expect(r.events.map((e) => e.event)).toEqual(["open", "session_ended"]);
  });

  it("waits the back-off while the session cannot be made fresh", async () => {
    const r = await run([{ body: [] }], [false, false]);
    expect(r.waits).toEqual([1000, 2000, 1000]);
  });
});

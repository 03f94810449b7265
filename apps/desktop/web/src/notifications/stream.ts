// The live notification stream: opens GET /v1/notifications/stream as a
// byte stream with the last event id seen, reads it as server-sent events
// and hands each event on, reconnecting after the back-off (or the
// server's Retry-After on 429). "reauth" and "reconnect" end a read and
// reconnect after 0 s and 1 s; "session_ended" is handed on and reconnects
// after 1 s. Never gives up; stops when its signal aborts, aborting the
// running request. Runs in the leading window only.
import type { Api } from "../api/client";
import { abortableSleep } from "../feed/changes";
import { backoffMs, refusedWaitMs } from "./backoff";
import { createEventParser, type StreamEvent } from "./events";

export interface StreamOptions {
  api: Api;
  ensureFresh: () => Promise<boolean>;
  signal: AbortSignal;
  onEvent: (event: StreamEvent) => void;
  onConnected: (connected: boolean) => void;
  sleep?: (ms: number, signal: AbortSignal) => Promise<void>;
  online?: EventTarget;
}

const kControlWaits: Record<string, number> = { reauth: 0, reconnect: 1000, session_ended: 1000 };

export async function runNotificationStream(o: StreamOptions): Promise<void> {
  const sleep = o.sleep ?? abortableSleep;
  const online = o.online ?? (typeof window !== "undefined" ? window : undefined);
  let attempt = 0;
  let lastId: string | undefined;
  const reset = () => {
    attempt = 0;
  };
  const wait = (ms: number) => sleep(ms, o.signal);
  online?.addEventListener("online", reset);
  try {
    while (!o.signal.aborted) {
      let fresh = false;
      try {
        fresh = await o.ensureFresh();
      } catch {
        fresh = false;
      }
      if (o.signal.aborted) return;
      if (!fresh) {
        o.onConnected(false);
        await wait(backoffMs(attempt++));
        continue;
      }
      let answer: Awaited<ReturnType<Api["GET"]>> | null = null;
      try {
        answer = await o.api.GET<ReadableStream<Uint8Array>>("/v1/notifications/stream", {
          parseAs: "stream",
          headers: lastId !== undefined ? { "Last-Event-ID": lastId } : {},
          signal: o.signal,
        });
      } catch {
        answer = null;
      }
      if (o.signal.aborted) return;
      const body = answer?.response.ok ? (answer.data as ReadableStream<Uint8Array> | undefined) : undefined;
      if (!answer || !body) {
        o.onConnected(false);
        const ms = answer ? refusedWaitMs(attempt, answer.response.status, answer.response.headers.get("Retry-After")) : backoffMs(attempt);
        attempt++;
        await wait(ms);
        continue;
      }
      o.onConnected(true);
      attempt = 0;
      o.onEvent({ event: "open", data: "" });
      let after: number | null = null;
      const parser = createEventParser((event) => {
        if (after !== null) return;
        if (event.id !== undefined) lastId = event.id;
        const control = kControlWaits[event.event];
        if (control !== undefined) {
          after = control;
          if (event.event === "session_ended") o.onEvent(event);
          return;
        }
        o.onEvent(event);
      });
      const reader = body.getReader();
      try {
        while (after === null) {
          const { value, done } = await reader.read();
          if (done) break;
          parser.push(value);
        }
      } catch {
        // a failed read ends this connection
      }
      void reader.cancel().catch(() => undefined);
      if (o.signal.aborted) return;
      if (after !== null) {
        await wait(after);
        continue;
      }
      o.onConnected(false);
      await wait(backoffMs(attempt++));
    }
  } finally {
    online?.removeEventListener("online", reset);
  }
}

// The long poll on one drive's change feed: asks "changes/wait" with the
// last cursor, hands on each newer cursor, and backs off 1 s, 2 s, 4 s …
// up to 30 s after failures (an "online" event resets it). Never gives up;
// stops when its signal aborts, aborting the running request.
import type { Api } from "../api/client";

export const kInitialBackoffMs = 1000;
export const kMaxBackoffMs = 30000;
export const kWaitSeconds = 55;

export interface FeedOptions {
  api: Api;
  namespaceId: string;
  cursor: number;
  signal: AbortSignal;
  onCursor: (cursor: number) => void;
  // Resolves after `ms`, or early when `signal` aborts.
  sleep?: (ms: number, signal: AbortSignal) => Promise<void>;
  online?: EventTarget;
}

export function abortableSleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    }
    signal.addEventListener("abort", done, { once: true });
  });
}

interface WaitAnswer {
  changed?: boolean;
  cursor?: number;
}

export async function runChangeFeed(o: FeedOptions): Promise<void> {
  const sleep = o.sleep ?? abortableSleep;
  const online = o.online ?? (typeof window !== "undefined" ? window : undefined);
  let backoff = kInitialBackoffMs;
  let cursor = o.cursor;
  const reset = () => {
    backoff = kInitialBackoffMs;
  };
  online?.addEventListener("online", reset);
  try {
    while (!o.signal.aborted) {
      let answer: WaitAnswer | undefined;
      try {
        const result = await o.api.GET<WaitAnswer>("/v1/namespaces/{namespaceId}/changes/wait", {
          params: { namespaceId: o.namespaceId },
          query: [["cursor", cursor], ["timeoutSeconds", kWaitSeconds]],
          signal: o.signal,
        });
        // A refused poll counts as a failure, so an error answer cannot spin.
        if (result.response.ok) answer = result.data ?? {};
      } catch {
        answer = undefined;
      }
      if (o.signal.aborted) return;
      if (answer) {
        reset();
        if (answer.changed === true && typeof answer.cursor === "number") {
          if (answer.cursor > cursor) cursor = answer.cursor;
          o.onCursor(answer.cursor);
        }
        continue;
      }
      const wait = backoff;
      backoff = Math.min(backoff * 2, kMaxBackoffMs);
      await sleep(wait, o.signal);
    }
  } finally {
    online?.removeEventListener("online", reset);
  }
}

// Runs `refresh` for a burst of triggers without overlapping itself: a
// trigger while it runs asks for one more run after it, so a refetch is
// never cancelled by the next change (a drive changing faster than its
// listing loads would otherwise never finish loading) and the last change
// is always followed by a run.
export function serialRefresh(refresh: () => Promise<unknown>): () => void {
  let running = false;
  let again = false;
  const loop = async () => {
    running = true;
    do {
      again = false;
      await refresh().catch(() => undefined);
    } while (again);
    running = false;
  };
  return () => {
    if (running) again = true;
    else void loop();
  };
}

// Keeps the last cursor seen and says whether a cursor moves it on.
export function cursorGate(initial: number) {
  let last = initial;
  const gate = (cursor: number): boolean => {
    if (!(cursor > last)) return false;
    last = cursor;
    return true;
  };
  return Object.assign(gate, { last: () => last });
}

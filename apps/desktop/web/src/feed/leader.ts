// One window leads a named piece of work: an exclusive lock of the name
// elects it, a broadcast channel of the name carries its results and its
// connection state to the other windows. Without locks or channels the
// window leads alone. Work that is only worth doing for a page someone sees
// (`whileShown`) is led only while the window's document is shown: a hidden
// window gives up its lock, which stops its work and lets a shown window
// lead, and asks again when shown; it keeps hearing the leader meanwhile.
// Runs on the page's script thread.
import { isShown, onShownChange, type Visibility } from "./shown";

export type ChannelMessage<T, S> = { kind: "hello" } | { kind: "message"; message: T } | { kind: "state"; state: S };

export interface LeadHandlers<T, S> {
  onMessage(message: T): void;
  onState(state: S): void;
}

// What the leading window's work gets: hand on results and state; the
// signal aborts when the work stops.
export interface Lead<T, S> {
  message(result: T): void;
  state(value: S): void;
  signal: AbortSignal;
}

export interface LeaderEnv {
  locks?: Pick<LockManager, "request"> | undefined;
  channel?: ((name: string) => BroadcastChannel) | undefined;
}

function defaultEnv(): LeaderEnv {
  const nav = typeof navigator !== "undefined" ? navigator : undefined;
  return {
    locks: nav && "locks" in nav ? nav.locks : undefined,
    channel: typeof BroadcastChannel !== "undefined" ? (name) => new BroadcastChannel(name) : undefined,
  };
}

export interface LeadOptions {
  // Lead only while this document is shown.
  whileShown?: Visibility | undefined;
}

export function lead<T, S>(
  name: string,
  work: (lead: Lead<T, S>) => void | Promise<void>,
  handlers: LeadHandlers<T, S>,
  env: LeaderEnv = defaultEnv(),
  options: LeadOptions = {},
): () => void {
  let stopped = false;
  // One candidacy: the lock request and, once granted, the work.
  let term: AbortController | null = null;
  let leading = false;
  let lastState: { value: S } | null = null;
  let channel: BroadcastChannel | null = null;
  const post = (m: ChannelMessage<T, S>) => {
    try {
      channel?.postMessage(m);
    } catch {
      // a failed post is ignored
    }
  };

  const runWork = (signal: AbortSignal) => {
    leading = true;
    return work({
      signal,
      message(result) {
        if (signal.aborted) return;
        handlers.onMessage(result);
        post({ kind: "message", message: result });
      },
      state(value) {
        if (signal.aborted) return;
        lastState = { value };
        handlers.onState(value);
        post({ kind: "state", state: value });
      },
    });
  };

  const stand = () => {
    const mine = new AbortController();
    term = mine;
    const signal = mine.signal;
    if (!env.locks || !env.channel) {
      void Promise.resolve(runWork(signal)).catch(() => undefined);
      return;
    }
    env.locks
      .request(name, { mode: "exclusive", signal }, async () => {
        if (signal.aborted) return;
        const done = new Promise<void>((resolve) => signal.addEventListener("abort", () => resolve(), { once: true }));
        await Promise.resolve(runWork(signal)).catch(() => undefined);
        await done;
      })
      .catch(() => undefined);
  };
  const stepDown = () => {
    term?.abort();
    term = null;
    leading = false;
    lastState = null;
  };

  if (env.locks && env.channel) {
    channel = env.channel(name);
    channel.onmessage = (event: MessageEvent<ChannelMessage<T, S>>) => {
      const m = event.data;
      if (!m || typeof m !== "object") return;
      if (leading) {
        if (m.kind === "hello" && lastState) post({ kind: "state", state: lastState.value });
        return;
      }
      if (m.kind === "message") handlers.onMessage(m.message);
      else if (m.kind === "state") handlers.onState(m.state);
    };
    post({ kind: "hello" });
  }
  const doc = options.whileShown;
  if (!doc || isShown(doc)) stand();
  const stopWatching = doc
    ? onShownChange(doc, (shown) => {
        if (stopped) return;
        if (!shown) stepDown();
        else if (!term) stand();
      })
    : () => undefined;

  return () => {
    stopped = true;
    stopWatching();
    stepDown();
    channel?.close();
    channel = null;
  };
}

// One window leads a named piece of work: an exclusive lock of the name
// elects it, a broadcast channel of the name carries its results and its
// connection state to the other windows. Without locks or channels the
// window leads alone. Runs on the page's script thread.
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

export function lead<T, S>(
  name: string,
  work: (lead: Lead<T, S>) => void | Promise<void>,
  handlers: LeadHandlers<T, S>,
  env: LeaderEnv = defaultEnv(),
): () => void {
  const stopAll = new AbortController();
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

  const runWork = () => {
    leading = true;
    return work({
      signal: stopAll.signal,
      message(result) {
        if (stopAll.signal.aborted) return;
        handlers.onMessage(result);
        post({ kind: "message", message: result });
      },
      state(value) {
        if (stopAll.signal.aborted) return;
        lastState = { value };
        handlers.onState(value);
        post({ kind: "state", state: value });
      },
    });
  };

  if (!env.locks || !env.channel) {
    void Promise.resolve(runWork()).catch(() => undefined);
    return () => stopAll.abort();
  }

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
  env.locks
    .request(name, { mode: "exclusive", signal: stopAll.signal }, async () => {
      if (stopAll.signal.aborted) return;
      const done = new Promise<void>((resolve) => stopAll.signal.addEventListener("abort", () => resolve(), { once: true }));
      await Promise.resolve(runWork()).catch(() => undefined);
      await done;
    })
    .catch(() => undefined);

  return () => {
    stopAll.abort();
    channel?.close();
    channel = null;
  };
}

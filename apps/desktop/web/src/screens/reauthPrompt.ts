// The re-authentication prompt the API client waits on: one open at a time;
// every caller while it is open gets the same answer.
type Listener = () => void;

export function createReauthPrompt() {
  let pending: { promise: Promise<boolean>; resolve: (ok: boolean) => void } | null = null;
  const listeners = new Set<Listener>();
  const notify = () => {
    for (const l of [...listeners]) l();
  };
  return {
    ask(): Promise<boolean> {
      if (pending) return pending.promise;
      let resolve!: (ok: boolean) => void;
      const promise = new Promise<boolean>((r) => (resolve = r));
      pending = { promise, resolve };
      notify();
      return promise;
    },
    isOpen: () => pending !== null,
    answer(ok: boolean) {
      const p = pending;
      pending = null;
      p?.resolve(ok);
      notify();
    },
    subscribe(listener: Listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type ReauthPrompt = ReturnType<typeof createReauthPrompt>;

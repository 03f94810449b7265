// The sign-out notice: the reason of the last sign-out, shown on the
// sign-in screen until a new session is stored.
type Listener = () => void;

export function createNotice() {
  let reason: string | null = null;
  const listeners = new Set<Listener>();
  const set = (value: string | null) => {
    if (value === reason) return;
    reason = value;
    for (const l of [...listeners]) l();
  };
  return {
    get: () => reason,
    set,
    clear: () => set(null),
    subscribe(listener: Listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type Notice = ReturnType<typeof createNotice>;

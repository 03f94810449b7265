// Small shared hooks.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { secondsLeft } from "../state/authRules";
import { useDriveApp } from "../state/context";

// Re-renders on every change of the session.
export function useSignedIn(): boolean {
  const { session } = useDriveApp();
  return useSyncExternalStore(session.subscribe, session.isAuthenticated);
}

export function useUnauthorized(): boolean {
  const { session } = useDriveApp();
  return useSyncExternalStore(session.subscribe, session.isUnauthorized);
}

export function useSignOutNotice(): string | null {
  const { notice } = useDriveApp();
  return useSyncExternalStore(notice.subscribe, notice.get);
}

// The seconds left until `until` (ms since the epoch), ticking once a second.
export function useCountdown(until: number | null): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (until === null || until <= Date.now()) return;
    const timer = setInterval(() => {
      setTick((n) => n + 1);
      if (Date.now() >= until) clearInterval(timer);
    }, 250);
    return () => clearInterval(timer);
  }, [until]);
  return until === null ? 0 : secondsLeft(until, Date.now());
}

export function useOnline(): boolean {
  return useSyncExternalStore(
    (cb) => {
      window.addEventListener("online", cb);
      window.addEventListener("offline", cb);
      return () => {
        window.removeEventListener("online", cb);
        window.removeEventListener("offline", cb);
      };
    },
    () => navigator.onLine,
  );
}

// The window's `type` events, to the latest `on`. The listener is on in the
// commit that shows the caller, before the browser hands it any event: a
// passive effect could run after the first key press.
export function useWindowEvent<K extends keyof WindowEventMap>(type: K, on: (e: WindowEventMap[K]) => void) {
  const latest = useRef(on);
  latest.current = on;
  useLayoutEffect(() => {
    const heard = (e: WindowEventMap[K]) => latest.current(e);
    window.addEventListener(type, heard);
    return () => window.removeEventListener(type, heard);
  }, [type]);
}

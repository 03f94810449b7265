// The page's only way to the native side: the shell test, the command call
// and the event subscription. Outside the shell nothing here touches the
// shell's script object. Runs on the page's script thread.
import { latestWhileHidden, pageDocument, type Visibility } from "../feed/shown";
import type { ShellBridge, ShellEvent } from "./shell";

export type Unlisten = () => Promise<void>;

export function inShell(): boolean {
  return typeof window !== "undefined" && Boolean(window.__ULO_SHELL__);
}

function shell(): ShellBridge {
  const bridge = typeof window !== "undefined" ? window.__ULO_BRIDGE__ : undefined;
  if (!bridge) throw new Error("the desktop shell's bridge is not present");
  return bridge;
}

// Hands name and arguments to the shell unchanged; no time-out, no retry.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const handlerId = shell().registerHandler(handler as (event: ShellEvent) => void);
  const eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: handlerId });
  return async () => {
    shell().unregisterListener(event, eventId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

// A synchronous stop for a subscription whose confirmation may still be on
// its way: a stop before the confirmation ends it as soon as it arrives.
// Payloads may still arrive between the stop and the shell's confirmation;
// callers keep an alive flag of their own. The shell delivers events only
// once it has confirmed the subscription; `onListening` runs then (or once
// the subscription has failed), unless stopped before.
export function subscribePayloads<T>(event: string, listener: (payload: T) => void, onListening?: () => void): () => void {
  return subscribeEvents<T>(event, (e) => listener(e.payload), onListening);
}

// As subscribePayloads, for an event whose payload is a whole state that
// the next one replaces: while the document is hidden only the latest event
// is kept, its payload unread, and handed on once when shown
// (latestWhileHidden). Never for an event that carries something of its own
// to show or count.
export function subscribeLatest<T>(event: string, listener: (payload: T) => void, doc: Visibility | undefined = pageDocument()): () => void {
  const latest = latestWhileHidden(listener, doc);
  const stop = subscribeEvents<T>(event, (e) => latest.take(() => e.payload));
  return () => {
    latest.stop();
    stop();
  };
}

function subscribeEvents<T>(event: string, handler: (event: ShellEvent<T>) => void, onListening?: () => void): () => void {
  let ended = false;
  let end: Unlisten | null = null;
  listen<T>(event, handler).then(
    (unlisten) => {
      if (ended) return void unlisten().catch(() => undefined);
      end = unlisten;
      onListening?.();
    },
    () => {
      if (!ended) onListening?.();
    },
  );
  return () => {
    ended = true;
    if (end) {
      const stop = end;
      end = null;
      void stop().catch(() => undefined);
    }
  };
}

// This build has no reporting address: the reporter is off and sends nothing.
export function reportError(_error: unknown, _source: string): void {}

export async function openExternal(url: string): Promise<void> {
  if (inShell()) {
    await invoke("plugin:opener|open_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener");
}

export async function coreInfo(): Promise<unknown> {
  if (!inShell()) return null;
  return invoke("app_info");
}

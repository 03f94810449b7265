// Whether the page's document is shown. WebKit reports it "hidden" while the
// window is closed to the tray, minimized or on another workspace; timers,
// polls and the change feed stop then, so that a program in the tray does
// not wake for a page nobody sees. Without a document (node) the page counts
// as always shown. Main thread only.
export type Visibility = Pick<Document, "visibilityState" | "addEventListener" | "removeEventListener">;

export function pageDocument(): Visibility | undefined {
  return globalThis.document;
}

export function isShown(doc: Visibility | undefined): boolean {
  return doc?.visibilityState !== "hidden";
}

// Calls `changed` with the new answer whenever it flips; returns the function
// that stops listening.
export function onShownChange(doc: Visibility | undefined, changed: (shown: boolean) => void): () => void {
  if (!doc) return () => undefined;
  let was = isShown(doc);
  const heard = () => {
    const now = isShown(doc);
    if (now === was) return;
    was = now;
    changed(now);
  };
  doc.addEventListener("visibilitychange", heard);
  return () => doc.removeEventListener("visibilitychange", heard);
}

// Hands each value to `listener` at once while the document is shown; while
// it is hidden keeps only the latest, unread (`read` is not called), and
// hands that one on once when shown. For values that each replace the whole
// of some state, so that a hidden page does no work for states nobody sees.
export function latestWhileHidden<T>(listener: (value: T) => void, doc: Visibility | undefined = pageDocument()): {
  take(read: () => T): void;
  stop(): void;
} {
  let held: (() => T) | undefined;
  const stopListening = onShownChange(doc, (shown) => {
    if (!shown || !held) return;
    const read = held;
    held = undefined;
    listener(read());
  });
  return {
    take(read) {
      if (isShown(doc)) listener(read());
      else held = read;
    },
    stop() {
      stopListening();
      held = undefined;
    },
  };
}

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

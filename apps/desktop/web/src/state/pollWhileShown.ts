// Calls `poll` at once and every `ms` while the document is shown. While it
// is hidden (window closed to the tray, minimized, on another workspace) the
// timer is off, so a program in the tray does not wake for views nobody
// sees; when shown again it polls at once and the interval starts anew.
// Without a document (node) it counts as always shown. Main thread only;
// the returned function stops it.
export function pollWhileShown(poll: () => void, ms: number, doc: Document | undefined = globalThis.document): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const shown = () => doc?.visibilityState !== "hidden";
  const start = () => {
    poll();
    timer = setInterval(poll, ms);
  };
  const halt = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const changed = () => {
    if (!shown()) halt();
    else if (timer === undefined) start();
  };
  if (shown()) start();
  doc?.addEventListener("visibilitychange", changed);
  return () => {
    doc?.removeEventListener("visibilitychange", changed);
    halt();
  };
}

// Calls `poll` at once and every `ms` while the document is shown (see
// feed/shown.ts). While it is hidden the timer is off; when shown again it
// polls at once and the interval starts anew. Main thread only; the
// returned function stops it.
import { isShown, onShownChange, pageDocument, type Visibility } from "../feed/shown";

export function pollWhileShown(poll: () => void, ms: number, doc: Visibility | undefined = pageDocument()): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const start = () => {
    poll();
    timer = setInterval(poll, ms);
  };
  const halt = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  if (isShown(doc)) start();
  const stopListening = onShownChange(doc, (shown) => {
    if (!shown) halt();
    else if (timer === undefined) start();
  });
  return () => {
    stopListening();
    halt();
  };
}

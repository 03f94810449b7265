// A clock for texts that tell how long ago something was: the time now,
// moved on only when `nextAt(now)` says a shown text changes (null: never),
// and only while the page is shown; shown again, it moves on at once. So a
// list of times past renders once a minute or less instead of every second.
// Main thread only.
import { useEffect, useState } from "react";
import { isShown, onShownChange, pageDocument } from "../feed/shown";

export function useChangeClock(nextAt: (now: number) => number | null): number {
  const [held, setNow] = useState(Date.now);
  // Inputs new since the clock last moved may read differently already at
  // the time it holds (a time past it reads as ahead): they are read now.
  const heldDue = nextAt(held);
  const now = heldDue !== null && heldDue <= Date.now() ? Date.now() : held;
  const due = now === held ? heldDue : nextAt(now);
  useEffect(() => {
    if (due === null) return;
    const doc = pageDocument();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        // A timer may fire a little early; the text changes only at `due`.
        if (Date.now() < due) arm();
        else setNow(Date.now());
      }, Math.max(0, due - Date.now()));
    };
    if (isShown(doc)) arm();
    const stop = onShownChange(doc, (shown) => {
      clearTimeout(timer);
      timer = undefined;
      if (!shown) return;
      setNow(Date.now());
      arm();
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [due]);
  return now;
}

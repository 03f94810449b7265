// The live sync status of one view: subscribes to "sync://status", asks
// "sync_status" at once and every 1,000 ms while the document is shown
// (pollWhileShown); an event heard while hidden is held and only the latest
// taken when shown (subscribeLatest); whatever arrives last wins. Without
// the sync service the status stays null.
//
// The hook keeps what did not change from the status it holds (structural
// sharing): an answer equal to the held one keeps it, so nothing renders,
// and an unchanged drive keeps its record, so its row can skip rendering.
import { startTransition, useEffect, useRef, useState } from "react";
import { replaceEqualDeep } from "@tanstack/react-query";
import type { SyncService, SyncStatus } from "../bridge/services";
import { pollWhileShown } from "../state/pollWhileShown";

export const kStatusPollMs = 1000;

export function watchLiveStatus(sync: SyncService, onStatus: (status: SyncStatus) => void): () => void {
  let alive = true;
  const take = (status: SyncStatus) => {
    if (alive) onStatus(status);
  };
  const stop = sync.subscribe(take);
  const stopPolling = pollWhileShown(() => {
    sync.getStatus().then(take, () => undefined);
  }, kStatusPollMs);
  return () => {
    stopPolling();
    alive = false;
    stop();
  };
}

// What one element shows of the live status: `view` of the latest status,
// held with structural sharing, so the element renders only when its view
// changes. With `sliced` a new status renders as a transition: a large
// screen renders in slices between other work instead of in one long task.
// The frame's pieces take it at once, so that the setup redirect sees a
// finished setup before the next navigation.
export function useLiveView<T>(sync: SyncService | undefined, view: (status: SyncStatus) => T, sliced = false): T | null {
  const [held, setHeld] = useState<T | null>(null);
  const select = useRef(view);
  select.current = view;
  useEffect(() => (sync ? watchLiveStatus(sync, (next) => {
    const take = () => setHeld((h) => replaceEqualDeep(h, next ? select.current(next) : null));
    if (sliced) startTransition(take);
    else take();
  }) : undefined), [sync, sliced]);
  return held;
}

const whole = (status: SyncStatus) => status;

export function useLiveStatus(sync: SyncService | undefined, sliced = false): SyncStatus | null {
  return useLiveView(sync, whole, sliced);
}

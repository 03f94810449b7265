// The live sync status of one view: subscribes to "sync://status", asks
// "sync_status" at once and every 1,000 ms while shown; whatever arrives
// last wins. Without the sync service the status stays null.
import { useEffect, useState } from "react";
import type { SyncService, SyncStatus } from "../bridge/services";

export const kStatusPollMs = 1000;

export function watchLiveStatus(sync: SyncService, onStatus: (status: SyncStatus) => void): () => void {
  let alive = true;
  const take = (status: SyncStatus) => {
    if (alive) onStatus(status);
  };
  const stop = sync.subscribe(take);
  const poll = () => {
    sync.getStatus().then(take, () => undefined);
  };
  poll();
  const timer = setInterval(poll, kStatusPollMs);
  return () => {
    clearInterval(timer);
    alive = false;
    stop();
  };
}

export function useLiveStatus(sync: SyncService | undefined): SyncStatus | null {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  useEffect(() => (sync ? watchLiveStatus(sync, setStatus) : undefined), [sync]);
  return status;
}

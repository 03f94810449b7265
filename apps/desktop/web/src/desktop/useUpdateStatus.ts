// The latest update state: the "update://status" events and one
// `updateStatus()` answer, in the order they arrive; while the document is
// hidden only the latest of them is kept and taken once when shown, so that
// an answer and an event heard while hidden keep their order. Nothing
// outside the shell.
import { useEffect, useState } from "react";
import type { DesktopService } from "../bridge/services";
import type { UpdateStatus } from "../bridge/records";
import { latestWhileHidden } from "../feed/shown";

export function useUpdateStatus(desktop: DesktopService | undefined): UpdateStatus | null {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  useEffect(() => {
    if (!desktop) return;
    let alive = true;
    const latest = latestWhileHidden(setStatus);
    const take = (s: UpdateStatus) => {
      if (alive) latest.take(() => s);
    };
    const stop = desktop.subscribeUpdates(take);
    desktop.updateStatus().then(take, () => undefined);
    return () => {
      alive = false;
      latest.stop();
      stop();
    };
  }, [desktop]);
  return status;
}

// The latest update state: the "update://status" events and one
// `updateStatus()` answer, in the order they arrive. Nothing outside the
// shell.
import { useEffect, useState } from "react";
import type { DesktopService } from "../bridge/services";
import type { UpdateStatus } from "../bridge/records";

export function useUpdateStatus(desktop: DesktopService | undefined): UpdateStatus | null {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  useEffect(() => {
    if (!desktop) return;
    let alive = true;
    const take = (s: UpdateStatus) => {
      if (alive) setStatus(s);
    };
    const stop = desktop.subscribeUpdates(take);
    desktop.updateStatus().then(take, () => undefined);
    return () => {
      alive = false;
      stop();
    };
  }, [desktop]);
  return status;
}

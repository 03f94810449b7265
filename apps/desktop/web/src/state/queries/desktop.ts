// What the program itself answers for the settings screen: its desktop
// notification switches, its caches and the free space beside them.
import { queryOptions } from "@tanstack/react-query";
import type { DesktopService, SyncService } from "../../bridge/services";

// Disabled outside the program.
export function desktopNotificationsQuery(desktop: DesktopService | undefined) {
  return queryOptions({
    queryKey: ["desktop-notifications"] as const,
    queryFn: () => desktop!.notifications(),
    enabled: Boolean(desktop),
  });
}

export const localStorageKeys = { all: ["local-storage"] as const };

export function cachesQuery(desktop: DesktopService | undefined) {
  return queryOptions({
    queryKey: [...localStorageKeys.all, "caches"] as const,
    queryFn: () => desktop!.caches(),
    enabled: Boolean(desktop),
  });
}

export function localFreeSpaceQuery(desktop: DesktopService | undefined, sync: SyncService | undefined) {
  return queryOptions({
    queryKey: [...localStorageKeys.all, "free"] as const,
    queryFn: async () => (sync ? sync.freeSpace() : null),
    refetchInterval: 30_000,
    enabled: Boolean(desktop),
  });
}

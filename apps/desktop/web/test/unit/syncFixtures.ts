// Status records for the view tests.
import type { NamespaceStatus, SyncStatus } from "../../src/bridge/records";

export function drive(over: Partial<NamespaceStatus> = {}): NamespaceStatus {
  return {
    namespaceId: "11111111-1111-4111-8111-111111111111", organizationName: "Acme", kind: "personal", driveName: null,
    folder: "/home/u/Ulo Drive/Acme", state: "up_to_date", reason: null, message: null, uploads: 0, downloads: 0, pending: 0,
    conflicts: 0, errors: [], lastSyncedAt: null, excluded: 0, removing: false, ...over,
  };
}

export function status(over: Partial<SyncStatus> = {}): SyncStatus {
  return { state: "up_to_date", reason: null, paused: false, namespaces: [], setupNeeded: false, newDrives: [], speeds: {}, streaming: false, migrating: null, ...over };
}

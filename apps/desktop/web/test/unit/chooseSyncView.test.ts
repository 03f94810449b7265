// The drive row's state on the choice of what syncs.
import { describe, expect, it } from "vitest";
import type { DriveState, SyncState } from "../../src/bridge/records";
import { driveStateLine } from "../../src/sync/chooseSyncView";

const drive = (over: Partial<DriveState>): DriveState => ({
  namespaceId: "n1", organizationId: "o1", organizationName: "Acme", kind: "personal", driveName: null, folder: "/f",
  enabled: true, kept: false, removing: false, notice: false, uploads: 0, pending: 0, excluded: 0, ...over,
});

describe("a drive's state on the choice of what syncs", () => {
  it.each([
    ["a turned-on drive up to date", {}, "up_to_date", "sync.states.up_to_date"],
    ["a turned-on drive that syncs", {}, "syncing", "sync.states.syncing"],
    ["a turned-on drive, paused", {}, "paused", "sync.states.paused"],
    ["a turned-on drive before its first status", {}, undefined, "sync.states.starting"],
    ["a drive just turned on, its last status still off", {}, "not_synced", "sync.states.starting"],
    ["a drive whose folder is being removed", { enabled: false, removing: true }, "syncing", "chooseSync.removing"],
    ["a drive turned off, folder kept", { enabled: false, kept: true }, "not_synced", "chooseSync.notSyncedKept"],
    ["a drive turned off", { enabled: false }, undefined, "chooseSync.notSynced"],
  ] as Array<[string, Partial<DriveState>, SyncState | undefined, string]>)("%s", (_, over, state, key) => {
    expect(driveStateLine(drive(over), state ? { state } : undefined).key).toBe(key);
  });
});

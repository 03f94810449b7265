import { useEffect } from "react";
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { makeSyncService } from "../../src/bridge/services";
import type { SyncStatus } from "../../src/bridge/records";
import { frameView } from "../../src/sync/statusView";
import { useLiveStatus, useLiveView } from "../../src/sync/useLiveStatus";
import { installShell, removeShell } from "../fake-shell";
import { drive, status } from "../unit/syncFixtures";

afterEach(() => {
  cleanup();
  removeShell();
});

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

// Each payload arrives as a fresh parse, as the bridge delivers it.
const fresh = (s: SyncStatus): SyncStatus => JSON.parse(JSON.stringify(s));

function twoDrives(uploads: number, at = "2026-01-01T00:00:00Z"): SyncStatus {
  return status({
    state: "error",
    namespaces: [
      drive({ namespaceId: "a", uploads, errors: [{ path: "x/1.txt", message: "infected", at }, { path: "x/2.txt", message: "quota", at: "2026-01-01T00:00:00Z" }] }),
      drive({ namespaceId: "b", state: "error", errors: [{ path: "y.txt", message: "boom", at: "2026-01-01T00:00:00Z" }] }),
    ],
  });
}

describe("live status with structural sharing", () => {
  it("an equal status keeps the held one; a change keeps every record it did not touch", async () => {
    const shell = installShell({ syncStatus: twoDrives(0) });
    const sync = makeSyncService();
    const { result } = renderHook(() => useLiveStatus(sync));
    await settle();
    const first = result.current!;
    expect(first.namespaces[0]!.uploads).toBe(0);

    act(() => shell.emit("sync://status", fresh(twoDrives(0))));
    expect(result.current).toBe(first);

    act(() => shell.emit("sync://status", fresh(twoDrives(3, "2026-01-01T00:00:09Z"))));
    const next = result.current!;
    expect(next).not.toBe(first);
    expect(next.namespaces[0]!.uploads).toBe(3);
    expect(next.namespaces[0]!.errors[0]!.at).toBe("2026-01-01T00:00:09Z");
    expect(next.namespaces[0]!.errors[1]).toBe(first.namespaces[0]!.errors[1]);
    expect(next.namespaces[1]).toBe(first.namespaces[1]);
  });

  it("an element renders only when its own view of the status changes", async () => {
    const shell = installShell({ syncStatus: null });
    const sync = makeSyncService();
    let renders = 0;
    const { result } = renderHook(() => {
      const view = useLiveView(sync, frameView);
      useEffect(() => void (renders += 1));
      return view;
    });
    await settle();
    act(() => shell.emit("sync://status", fresh(twoDrives(0))));
    expect(result.current).toEqual({ setupNeeded: false, driveIds: "a,b" });
    const seen = renders;
    for (let i = 1; i <= 3; i++) act(() => shell.emit("sync://status", fresh(twoDrives(i))));
    expect(renders).toBe(seen);
    act(() => shell.emit("sync://status", fresh({ ...twoDrives(0), setupNeeded: true })));
    expect(result.current).toEqual({ setupNeeded: true, driveIds: "a,b" });
    expect(renders).toBe(seen + 1);
  });
});

// The choice screen's values over drives, stored and edited sets: drive
// groups, working sets, which drives changed, the space change and the
// drive row's line. Pure.
import { leftOutSize, sameSet, syncedSize, type FolderTree } from "./chooseTree";
import type { DriveState } from "../bridge/records";
import { driveSpace, netSpace, type SpaceChange } from "./space";

export type Sets = Record<string, ReadonlySet<string>>;

export function working(id: string, edited: Sets, stored: Sets): ReadonlySet<string> {
  return edited[id] ?? stored[id] ?? new Set();
}

export function isChanged(id: string, edited: Sets, stored: Sets): boolean {
  const e = edited[id];
  return e !== undefined && !sameSet(e, stored[id] ?? new Set());
}

export interface Group {
  name: string;
  drives: DriveState[];
}

// By organization in order of first appearance; personal first, then team
// drives by name in the page language.
export function driveGroups(drives: DriveState[], lang: string): Group[] {
  const groups = new Map<string, DriveState[]>();
  for (const d of drives) {
    const key = d.organizationName || d.organizationId;
    groups.set(key, [...(groups.get(key) ?? []), d]);
  }
  return [...groups].map(([name, list]) => ({
    name,
    drives: [...list].sort((a, b) => {
      if (a.kind !== b.kind) return a.kind === "personal" ? -1 : 1;
      return (a.driveName ?? "").localeCompare(b.driveName ?? "", lang);
    }),
  }));
}

export function spaceChange(drives: DriveState[], trees: Record<string, FolderTree>, edited: Sets, stored: Sets, setup: boolean): SpaceChange {
  return netSpace(
    drives
      .filter((d) => isChanged(d.namespaceId, edited, stored) && trees[d.namespaceId])
      .map((d) => {
        const tree = trees[d.namespaceId]!;
        return driveSpace({
          counted: d.enabled || setup,
          storedLeftOut: leftOutSize(tree, stored[d.namespaceId] ?? new Set()),
          editedLeftOut: leftOutSize(tree, edited[d.namespaceId]!),
        });
      }),
  );
}

export type DriveStateLine = "chooseSync.removing" | "chooseSync.syncing" | "chooseSync.notSyncedKept" | "chooseSync.notSynced";

export function driveStateLine(d: DriveState): DriveStateLine {
  if (d.removing) return "chooseSync.removing";
  if (d.enabled) return "chooseSync.syncing";
  return d.kept ? "chooseSync.notSyncedKept" : "chooseSync.notSynced";
}

// Turning a switch off asks first unless in setup or nothing is on disk.
export const asksBeforeOff = (d: DriveState, setup: boolean) => !setup && (d.enabled || d.removing);

export function syncedUnder(tree: FolderTree | undefined, set: ReadonlySet<string>): number | null {
  return tree ? syncedSize(tree, set) : null;
}

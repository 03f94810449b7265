// The choice screen's values over drives, stored and edited sets: drive
// groups, working sets, which drives changed, the space change and the
// drive row's line. Pure.
import { leftOutSize, sameSet, syncedSize, type FolderTree } from "./chooseTree";
import type { DriveState, NamespaceStatus } from "../bridge/records";
import { driveSpace, netSpace, type SpaceChange } from "./space";
import { stateText, type Text } from "./statusView";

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

// A turned-on drive reads the state its runner last published, as the
// sync screen and the header do: "Syncing" for every drive that is on would
// claim work that is not happening. Before its first status it is starting.
export function driveStateLine(d: DriveState, live: Pick<NamespaceStatus, "state"> | undefined): Text {
  if (d.removing) return { key: "chooseSync.removing" };
  if (d.enabled) return live && live.state !== "not_synced" ? stateText(live.state) : stateText("starting");
  return { key: d.kept ? "chooseSync.notSyncedKept" : "chooseSync.notSynced" };
}

// Turning a switch off asks first unless in setup or nothing is on disk.
export const asksBeforeOff = (d: DriveState, setup: boolean) => !setup && (d.enabled || d.removing);

export function syncedUnder(tree: FolderTree | undefined, set: ReadonlySet<string>): number | null {
  return tree ? syncedSize(tree, set) : null;
}

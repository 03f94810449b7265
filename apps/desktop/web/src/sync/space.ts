// How much disk space the edited choice of what syncs needs or frees.
// Pure; both sides of a change are never above zero together.
export interface SpaceChange {
  frees: number;
  needs: number;
}

export interface DriveChange {
  counted: boolean; // enabled, or setup is needed
  storedLeftOut: number;
  editedLeftOut: number;
}

export function driveSpace(c: DriveChange): SpaceChange {
  if (!c.counted) return { frees: 0, needs: 0 };
  const d = c.storedLeftOut - c.editedLeftOut;
  return d >= 0 ? { frees: 0, needs: d } : { frees: -d, needs: 0 };
}

export function netSpace(changes: SpaceChange[]): SpaceChange {
  let frees = 0;
  let needs = 0;
  for (const c of changes) {
    frees += c.frees;
    needs += c.needs;
  }
  return needs > frees ? { frees: 0, needs: needs - frees } : frees > needs ? { frees: frees - needs, needs: 0 } : { frees: 0, needs: 0 };
}

export const tooBig = (change: SpaceChange, free: number | null): boolean => free !== null && change.needs > free;

export type SpaceLine = { key: "chooseSync.bar.needs" | "chooseSync.bar.frees"; size: number } | { key: "chooseSync.bar.none" };

export function spaceLine(change: SpaceChange): SpaceLine {
  if (change.needs > 0) return { key: "chooseSync.bar.needs", size: change.needs };
  if (change.frees > 0) return { key: "chooseSync.bar.frees", size: change.frees };
  return { key: "chooseSync.bar.none" };
}

// The folder tree of one drive while the user chooses what syncs, and the
// operations on sets of left-out folder ids. Pure: every operation answers
// new values and leaves its inputs as they were. Walking up stops after
// 4,096 steps, so a cyclic or very deep parent map cannot hang a toggle.
import type { ExcludedFolder } from "../bridge/records";
import type { ListedFolder } from "../state/queries/sync";

export interface FolderTree {
  root: string;
  size: number | null;
  parents: Map<string, string>;
  sizes: Map<string, number>;
  children: Map<string, string[]>;
}

export type FolderState = "on" | "off" | "partial";

export const kMaxSteps = 4096;

export function emptyTree(root: string): FolderTree {
  return { root, size: null, parents: new Map(), sizes: new Map(), children: new Map() };
}

// From the topmost known ancestor down to the parent; neither the root nor
// the folder itself (a cycle back to it ends the walk).
export function ancestors(tree: FolderTree, id: string): string[] {
  const up: string[] = [];
  let at = tree.parents.get(id);
  for (let steps = 0; at !== undefined && at !== tree.root && at !== id && steps < kMaxSteps; steps++) {
    up.push(at);
    at = tree.parents.get(at);
  }
  return up.reverse();
}

export function normalForm(tree: FolderTree, set: ReadonlySet<string>): Set<string> {
  const out = new Set<string>();
  for (const id of set) {
    if (id === tree.root) continue;
    if (ancestors(tree, id).some((a) => set.has(a) && a !== tree.root)) continue;
    out.add(id);
  }
  return out;
}

export function folderState(tree: FolderTree, set: ReadonlySet<string>, id: string): FolderState {
  if (set.has(id) || ancestors(tree, id).some((a) => set.has(a))) return "off";
  for (const other of set) if (ancestors(tree, other).includes(id)) return "partial";
  return "on";
}

export function toggle(tree: FolderTree, set: ReadonlySet<string>, id: string): Set<string> {
  if (id === tree.root) return new Set(set);
  const state = folderState(tree, set, id);
  if (state !== "off") {
    const next = new Set([...set].filter((other) => !ancestors(tree, other).includes(id)));
    next.add(id);
    return normalForm(tree, next);
  }
  if (set.has(id)) {
    const next = new Set(set);
    next.delete(id);
    return next;
  }
  const chain = [...ancestors(tree, id), id];
  const top = chain.findIndex((c) => set.has(c));
  if (top < 0) return new Set(set);
  const next = new Set(set);
  next.delete(chain[top]!);
  for (let level = top; level < chain.length - 1; level++) {
    const onPath = chain[level + 1]!;
    for (const child of tree.children.get(chain[level]!) ?? []) if (child !== onPath) next.add(child);
  }
  return normalForm(tree, next);
}

export function leftOutSize(tree: FolderTree, set: ReadonlySet<string>): number {
  let sum = 0;
  for (const id of normalForm(tree, set)) sum += tree.sizes.get(id) ?? 0;
  return sum;
}

export function syncedSize(tree: FolderTree, set: ReadonlySet<string>): number | null {
  if (tree.size === null) return null;
  return Math.max(0, tree.size - leftOutSize(tree, set));
}

export type { ListedFolder };

// Records the loaded pages of one folder's listing; `size` is the listed
// folder's own total (0 when the answer has none).
export function recordListing(tree: FolderTree, folderId: string, folders: ListedFolder[], size: number | undefined): FolderTree {
  const parents = new Map(tree.parents);
  const sizes = new Map(tree.sizes);
  const children = new Map(tree.children);
  const list = [...(children.get(folderId) ?? [])];
  const known = new Set(list);
  for (const f of folders) {
    parents.set(f.id, folderId);
    sizes.set(f.id, f.size);
    if (!known.has(f.id)) {
      known.add(f.id);
      list.push(f.id);
    }
  }
  children.set(folderId, list);
  const own = size ?? 0;
  if (folderId === tree.root) return { ...tree, size: own, parents, sizes, children };
  sizes.set(folderId, own);
  return { ...tree, parents, sizes, children };
}

// Parents known from the stored exclusions' paths; a known parent stays.
export function recordExclusionPaths(tree: FolderTree, excluded: ExcludedFolder[]): FolderTree {
  const parents = new Map(tree.parents);
  for (const e of excluded) {
    const chain = [tree.root, ...e.path, e.id];
    for (let i = 1; i < chain.length; i++) if (!parents.has(chain[i]!)) parents.set(chain[i]!, chain[i - 1]!);
  }
  return { ...tree, parents };
}

// The folder whose listing holds a stored excluded folder.
export const listingOf = (tree: FolderTree, e: ExcludedFolder): string => e.path[e.path.length - 1] ?? tree.root;

export function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

// The pages of a folder listing merged so far, while its first fetch still
// follows page tokens: the rows show from the first page on, and the last
// page costs only its own merge and a render of code already warm. Entries
// are keyed by the listing's query id; the listing's hook drops its entry
// once the query holds an answer. Called from the page's script thread only.
import { useCallback, useSyncExternalStore } from "react";
import type { Item } from "./rules";

const soFar = new Map<string, Item[]>();
const listeners = new Map<string, Set<() => void>>();

// Sets (or, with undefined, drops) the items on show for `id`.
export function publishPartial(id: string, items: Item[] | undefined): void {
  if (items === undefined ? !soFar.delete(id) : soFar.get(id) === items) return;
  if (items !== undefined) soFar.set(id, items);
  listeners.get(id)?.forEach((l) => l());
}

export function usePartial(id: string): Item[] | undefined {
  const subscribe = useCallback((listener: () => void) => {
    const set = listeners.get(id) ?? new Set();
    listeners.set(id, set);
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) listeners.delete(id);
    };
  }, [id]);
  return useSyncExternalStore(subscribe, () => soFar.get(id));
}

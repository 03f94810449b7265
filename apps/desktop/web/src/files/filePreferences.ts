// The account's file view preferences: grid or list, the sort key and its
// direction. A change shows at once and goes back when the service refuses
// it.
import { useRef } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useDriveApp } from "../state/context";
import { meQuery, useMe, type Me } from "../state/queries/common";
import { useReplaceMe } from "../state/queries/common";
import type { SortKey, SortOrder } from "./rules";

export interface FilePreferences {
  view: "grid" | "list";
  sort: SortKey;
  order: SortOrder;
}

export const kDefaultFilePreferences: FilePreferences = { view: "grid", sort: "name", order: "asc" };

const kAllowed = { view: ["grid", "list"], sort: ["name", "modified", "size"], order: ["asc", "desc"] } as const;

// The preferences the account holds; a missing or unknown member takes its default.
export function readFilePreferences(value: unknown): FilePreferences {
  const held = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const pick = <K extends keyof FilePreferences>(key: K): FilePreferences[K] =>
    ((kAllowed[key] as readonly unknown[]).includes(held[key]) ? held[key] : kDefaultFilePreferences[key]) as FilePreferences[K];
  return { view: pick("view"), sort: pick("sort"), order: pick("order") };
}

// `known` is false until the account has answered (or failed): a listing
// made before would be in the default order, then made again.
export function useFilePreferences(onFailure: (error: unknown) => void): {
  preferences: FilePreferences;
  known: boolean;
  change: (next: Partial<FilePreferences>) => void;
} {
  const { api } = useDriveApp();
  const me = useMe();
  const queries = useQueryClient();
  const replace = useReplaceMe();
  const preferences = readFilePreferences(me.data?.filePreferences);
  // Changes go out one after another, so that the service ends with the
  // last; only the last settles what is shown, and its failure goes back to
  // what the service last held.
  const queue = useRef<Promise<unknown>>(Promise.resolve());
  const latest = useRef(0);
  const pending = useRef(0);
  const held = useRef<unknown>(undefined);
  const show = (value: unknown) => queries.setQueryData(meQuery(api).queryKey, (old) => (old ? { ...old, filePreferences: value } : old));
  const change = (part: Partial<FilePreferences>) => {
    // From the cache, not this render: a change made before the render of
    // the last one builds on it.
    const next = { ...readFilePreferences(queries.getQueryData(meQuery(api).queryKey)?.filePreferences), ...part };
    const mine = ++latest.current;
    if (pending.current++ === 0) held.current = me.data?.filePreferences;
    show(next);
    queue.current = queue.current.then(() => api.check(api.PATCH<Me>("/v1/me", { body: { filePreferences: next } })).then(
      (answer) => {
        pending.current--;
        held.current = answer.filePreferences ?? next;
        if (mine === latest.current) replace(answer);
      },
      (error: unknown) => {
        pending.current--;
        if (mine !== latest.current) return;
        show(held.current);
        onFailure(error);
      },
    ));
  };
  return { preferences, known: me.data !== undefined || me.isError, change };
}

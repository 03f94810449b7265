// The items shared with the user (GET /v1/shared-with-me) with the shared
// screen's filters: a name part `q`, a `kind` and who shared them; the home
// card reads the unfiltered list. Called from the page's script thread.
import { useQuery } from "@tanstack/react-query";
import { useDriveApp } from "../state/context";
import type { SharedWithMe } from "./sharedLists";

export interface SharedQuery {
  q?: string;
  kind?: "folder" | "file";
  sharedBy?: string;
}

export function useSharedWithMe(query: SharedQuery = {}) {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["sharedWithMe", query],
    queryFn: ({ signal }) => api.check(api.GET<{ items: SharedWithMe[]; sharers?: Array<{ id: string; name: string }> }>("/v1/shared-with-me", { query: { ...query }, signal })),
    placeholderData: (previous) => previous,
  });
}

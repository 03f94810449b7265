// The items shared with the user (GET /v1/shared-with-me) with the shared
// screen's filters: a name part `q`, a `kind` and who shared them; the home
// card reads the unfiltered list. Called from the page's script thread.
import { useQuery } from "@tanstack/react-query";
import { useDriveApp } from "../state/context";
import { sharedWithMeQuery, type SharedWithMeFilter } from "../state/queries/sharing";
import type { SharedWithMe } from "./sharedLists";

export type SharedQuery = SharedWithMeFilter;

export function useSharedWithMe(query: SharedQuery = {}) {
  return useQuery(sharedWithMeQuery<SharedWithMe>(useDriveApp().api, query));
}

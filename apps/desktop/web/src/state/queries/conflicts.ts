// The open conflicts of a drive: two edits of one file, or two items given
// one name, waiting for the user to choose which stays. Every screen reads
// them through conflictsQuery, so the cached entry has one shape.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface Version {
  id: string;
  name: string;
  parentId?: string;
  updatedAt?: string;
  revision?: { id: string; size?: number } | null;
}
export interface Conflict {
  id: string;
  reason: "edit" | "name";
  device?: { name?: string; platform?: string } | null;
  createdBy?: { displayName?: string } | null;
  createdAt?: string;
  original: Version | null;
  copy: Version;
}
export type Choice = "keep_mine" | "keep_theirs" | "keep_both";

export const conflictKeys = {
  all: ["conflicts"] as const,
  drive: (driveId: string) => ["conflicts", driveId] as const,
};

// Disabled until the drive is known.
export function conflictsQuery(api: Api, driveId: string | undefined) {
  return queryOptions({
    queryKey: conflictKeys.drive(driveId ?? ""),
    enabled: Boolean(driveId),
    staleTime: 15_000,
    queryFn: async ({ signal }) =>
      (await api.check(api.GET<{ items?: Conflict[] }>("/v1/namespaces/{namespaceId}/conflicts", { params: { namespaceId: driveId! }, signal }))).items ?? [],
  });
}

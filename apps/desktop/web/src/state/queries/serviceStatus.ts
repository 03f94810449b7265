// The service's own status (components, incidents, maintenance, history):
// the public one, or the staff console's fuller one.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export type EntryKind = "incident" | "maintenance";

export interface StatusUpdate {
  status: string;
  messageEn?: string;
  messageAr?: string;
  at: string;
}

export interface StatusEntry {
  id: string;
  kind?: EntryKind;
  impact?: string;
  components?: string[];
  status?: string;
  titleEn?: string;
  titleAr?: string;
  startsAt?: string | null;
  endsAt?: string | null;
  createdAt?: string;
  closedAt?: string | null;
  updates?: StatusUpdate[];
}

// GET /v1/public/status (and /v1/platform/status for staff).
export interface FullStatus {
  components?: Array<{ id: string; state: string }>;
  incidents?: StatusEntry[];
  maintenances?: StatusEntry[];
  history?: StatusEntry[];
}

export const serviceStatusKeys = { all: ["statusScreen"] as const };

export function serviceStatusQuery(api: Api, staff: boolean) {
  return queryOptions({
    queryKey: [...serviceStatusKeys.all, staff] as const,
    queryFn: ({ signal }) => api.check(api.GET<FullStatus>(staff ? "/v1/platform/status" : "/v1/public/status", { signal })),
    refetchInterval: 60_000,
  });
}

// What the staff console reads: one organization, the abuse reports, the
// rollouts and the service's usage.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface PlatformOrganization {
  id: string;
  name: string;
  planId: string;
  effectivePlanId: string;
  subscription?: { status: string; renewsAt?: string };
  grant: { planId: string; endsAt: string; reason: string } | null;
  overrides: Array<{ key: string; value: unknown; endsAt: string }>;
  suspended: boolean;
  suspendReason: string | null;
  usage: { members: number; drives: number; storageBytes?: number };
  history: Array<{ at: string; action: string; by: string; detail?: Record<string, unknown> }>;
}

export function platformOrganizationQuery(api: Api, organizationId: string) {
  return queryOptions({
    queryKey: ["platformOrganization", organizationId] as const,
    queryFn: ({ signal }) =>
      api.check(api.GET<PlatformOrganization>("/v1/platform/organizations/{organizationId}", { params: { organizationId }, signal })),
  });
}

export interface Report {
  id: string;
  organizationId: string | null;
  kind: string;
  target: string;
  reason: string;
  state: "open" | "actioned" | "dismissed";
}

export interface Rollout {
  id: string;
  key: string;
  name: string;
  percent: number;
  state: "active" | "paused" | "archived";
  organizations: string[];
}

export interface Usage { organizations: number; members: number; drives: number; storageBytes: number }

export const platformKeys = { reports: ["platformReports"] as const };

// The reports in one state, or all with "".
export function abuseReportsQuery(api: Api, state: "open" | "") {
  return queryOptions({
    queryKey: [...platformKeys.reports, state] as const,
    queryFn: ({ signal }) => api.check(api.GET<{ items: Report[] }>("/v1/platform/abuse/reports", { query: state ? { state } : {}, signal })),
  });
}

export function platformRolloutsQuery(api: Api) {
  return queryOptions({
    queryKey: ["platformRollouts"] as const,
    queryFn: ({ signal }) => api.check(api.GET<{ items: Rollout[] }>("/v1/platform/rollouts", { signal })),
  });
}

export function platformUsageQuery(api: Api) {
  return queryOptions({
    queryKey: ["platformUsage"] as const,
    queryFn: ({ signal }) => api.check(api.GET<Usage>("/v1/platform/usage", { signal })),
  });
}

// Organizations whose name or id matches the staff member's search.
export function platformOrganizationSearchQuery(api: Api, search: string, enabled: boolean) {
  return queryOptions({
    queryKey: ["platformOrganizations", search] as const,
    enabled,
    queryFn: ({ signal }) => api.check(api.GET<{ items: Array<{ id: string; name: string }> }>("/v1/platform/organizations", { query: { q: search }, signal })),
  });
}

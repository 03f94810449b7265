// An organization's audit log, its list of actions, one event, and its
// alert rules, as the audit screens read and refresh them. Every entry
// sits under `auditKeys.organization`, so one refresh reaches them all.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface AuditEvent {
  id: string;
  at: string;
  action: string;
  outcome: string;
  actor: string;
  ip: string;
  target: string;
}

export interface AuditPage {
  items: AuditEvent[];
  nextCursor: string | null;
}

export interface AlertRule {
  id: string;
  kind: string;
  threshold: number;
  windowMinutes: number;
  cooldownMinutes: number;
  recipients: string[];
  paused: boolean;
}

export const auditKeys = {
  organization: (organizationId: string) => ["orgAudit", organizationId] as const,
};

const params = (organizationId: string | undefined) => ({ organizationId: organizationId ?? "" });

// The actions the log holds, for the action filter.
export function auditActionsQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: [...auditKeys.organization(organizationId ?? ""), "actions"] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ actions: string[] }>("/v1/organizations/{organizationId}/audit/events", { params: params(organizationId), signal })),
  });
}

// The log under the applied filters (query members), a page at a time;
// the service answers each page's cursor for the next.
export function auditLogQuery(api: Api, organizationId: string | undefined, filters: ReadonlyArray<readonly [string, string]>, enabled = true) {
  return infiniteQueryOptions({
    queryKey: [...auditKeys.organization(organizationId ?? ""), "log", filters] as const,
    enabled: Boolean(organizationId) && enabled,
    initialPageParam: null as string | null,
    getNextPageParam: (last: AuditPage) => last.nextCursor,
    queryFn: ({ pageParam, signal }) =>
      api.check(api.GET<AuditPage>("/v1/organizations/{organizationId}/audit", {
        params: params(organizationId), signal, query: pageParam ? [...filters, ["cursor", pageParam]] : [...filters],
      })),
  });
}

export function auditEventQuery(api: Api, organizationId: string | undefined, eventId: string | undefined) {
  return queryOptions({
    queryKey: [...auditKeys.organization(organizationId ?? ""), "event", eventId ?? ""] as const,
    enabled: Boolean(organizationId && eventId),
    queryFn: ({ signal }) =>
      api.check(api.GET<AuditPage>("/v1/organizations/{organizationId}/audit", { params: params(organizationId), signal, query: { eventId: eventId ?? "" } })),
  });
}

export function alertRulesQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: [...auditKeys.organization(organizationId ?? ""), "rules"] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: AlertRule[] }>("/v1/organizations/{organizationId}/audit/alert-rules", { params: params(organizationId), signal })),
  });
}

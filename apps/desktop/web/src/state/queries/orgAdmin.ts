// What the organization's admin screens read besides members and settings:
// the usage and activity reports, the takedown cases, and the file-type
// policy.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export const kReportFreshMs = 300_000;

export interface Report<R> {
  days: number;
  rows: R[];
}

export interface UsageRow { userId: string; email: string; usedBytes: number }
export interface ActivityRow { action: string; count: number }

export function orgReportQuery<R>(api: Api, organizationId: string | undefined, report: "usage" | "activity", days: number) {
  return queryOptions({
    queryKey: ["orgReport", organizationId ?? "", report, days] as const,
    enabled: Boolean(organizationId),
    staleTime: kReportFreshMs,
    queryFn: ({ signal }) =>
      api.check(api.GET<Report<R>>("/v1/organizations/{organizationId}/reports/{report}", {
        params: { organizationId: organizationId ?? "", report }, query: { days }, signal,
      })),
  });
}

export interface TakedownCase {
  id: string;
  state: "open" | "appealed" | "actioned" | "dismissed";
  reason: string;
  target: string;
  appeal: string | null;
}

export function takedownsQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: ["orgTakedowns", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: TakedownCase[] }>("/v1/organizations/{organizationId}/takedowns", { params: { organizationId: organizationId ?? "" }, signal })),
  });
}

export interface FilePolicy {
  mode: "all" | "allow" | "block";
  families: string[];
  extensions: string[];
}

// The organization's policy, with the drives that have one of their own.
export interface StoredFilePolicy extends FilePolicy {
  drives: Record<string, FilePolicy>;
}

export function filePolicyQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: ["orgFilePolicy", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<StoredFilePolicy>("/v1/organizations/{organizationId}/file-policy", { params: { organizationId: organizationId ?? "" }, signal })),
  });
}

// An organization's team drives and each one's members.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface TeamDrive {
  id: string;
  name: string;
  memberCount?: number;
  size?: number;
  role?: string | null;
  hasManager?: boolean;
}

export const teamDriveKeys = {
  all: ["teamDrives"] as const,
  organization: (organizationId: string) => ["teamDrives", organizationId] as const,
};

// Disabled until the organization is known.
export function teamDrivesQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: teamDriveKeys.organization(organizationId ?? ""),
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<{ items: TeamDrive[]; canCreate?: boolean; planIncludesTeamDrives?: boolean }>(
      "/v1/organizations/{organizationId}/team-drives", { params: { organizationId: organizationId! }, signal })),
  });
}

export function teamDriveMembersQuery(api: Api, organizationId: string | undefined, drive: string | undefined) {
  return queryOptions({
    queryKey: [...teamDriveKeys.organization(organizationId ?? ""), "members", drive ?? ""] as const,
    enabled: Boolean(organizationId && drive),
    queryFn: ({ signal }) => api.check(api.GET<{ drive: TeamDrive; items: Array<{ accountId: string; name?: string; email?: string; role: string }> }>(
      "/v1/organizations/{organizationId}/team-drives/{drive}/members", { params: { organizationId: organizationId!, drive: drive! }, signal })),
  });
}

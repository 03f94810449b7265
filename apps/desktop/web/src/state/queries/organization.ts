// An organization's members, invitations and admin settings, as the
// organization and admin screens read and refresh them.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface OrgMember {
  userId: string;
  email: string;
  displayName: string;
  role: string;
  suspended: boolean;
  quotaBytes: number | null;
}

export interface OrgMembers {
  items: OrgMember[];
  seats: { used: number; limit: number };
  planMaxBytes: number;
}

export interface Invitation {
  id: string;
  email: string;
  role: string;
  expiresAt: string;
}

// Disabled until the organization is known.
export function orgMembersQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: ["orgMembers", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<OrgMembers>("/v1/organizations/{organizationId}/members", { params: { organizationId: organizationId! }, signal })),
  });
}

export function orgInvitationsQuery(api: Api, organizationId: string) {
  return queryOptions({
    queryKey: ["orgInvitations", organizationId] as const,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items: Invitation[] }>("/v1/organizations/{organizationId}/invitations", { params: { organizationId }, signal })),
  });
}

// One admin setting of the organization, read from the path of its name
// ("groups", "team-drives", "retained-drives", ...).
export function orgSettingQuery<T>(api: Api, organizationId: string | undefined, part: string) {
  return queryOptions({
    queryKey: ["orgAdmin", organizationId ?? "", part] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<T>(`/v1/organizations/{organizationId}/${part}`, { params: { organizationId: organizationId! }, signal })),
  });
}

export const memberKeys = { member: (organizationId: string, userId: string) => ["orgMember", organizationId, userId] as const };

// One part of one member's page ("usage", "devices", "trash").
export function memberPartQuery<T>(api: Api, organizationId: string | undefined, userId: string, part: string) {
  return queryOptions({
    queryKey: [...memberKeys.member(organizationId ?? "", userId), part] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) =>
      api.check(api.GET<T>(`/v1/organizations/{organizationId}/members/{userId}/${part}`, { params: { organizationId: organizationId!, userId }, signal })),
  });
}

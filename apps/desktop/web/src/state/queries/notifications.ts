// The notification centre's cached entries: the unread summary, the pages
// of one organization's list per filter, the delivery preferences and an
// organization's announcements. All sit under one first member, so
// refreshing `notificationKeys.all` refreshes every one of them.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface NotificationData {
  nodeId?: string; parentId?: string; actor?: string; organization?: string; name?: string; title?: string;
  body?: string; role?: string; level?: number; scope?: string; usedBytes?: number; limitBytes?: number;
  count?: number; names?: string[]; group?: string; added?: number; removed?: number; ticket?: string;
  until?: string; signature?: string; drive?: string; note?: string; rule?: string; windowMinutes?: number;
  eventId?: string; retainedDays?: number; date?: string; bytes?: number; maxDownloads?: number;
  uploaded?: number; replaced?: number; deleted?: number; excerpt?: string; rootId?: string;
  [member: string]: unknown;
}

export interface NotificationRecord {
  id: string;
  event: string;
  organizationId?: string | null;
  namespaceId?: string | null;
  createdAt: string;
  read: boolean;
  archived?: boolean;
  data?: NotificationData | null;
}

export interface UnreadSummary {
  organizations?: { organizationId: string; unread: number }[];
  addressed?: number;
}

export type NotificationChannel = "inApp" | "email" | "push";

export interface TypePreference {
  type: string;
  inApp: boolean;
  email: boolean;
  push: boolean;
  locked?: NotificationChannel[];
}

export interface Preferences {
  types: TypePreference[];
}

export interface Broadcast {
  id: string;
  title: string;
  body: string;
  audience: "everyone" | "admins";
  expiresAt: string;
  createdAt: string;
  createdBy?: string;
  recipients?: number;
  live?: boolean;
  endedAt?: string | null;
}

export type NotificationFilter = "all" | "unread" | "archived";
export const kNotificationPage = 30;

export const notificationKeys = {
  all: ["notifications"] as const,
  lists: ["notifications", "list"] as const,
};

// Polled only while the live stream is not connected.
export function unreadQuery(api: Api, streamConnected: boolean) {
  return queryOptions({
    queryKey: [...notificationKeys.all, "unread"] as const,
    queryFn: ({ signal }) => api.check(api.GET<UnreadSummary>("/v1/notifications/unread", { signal })),
    staleTime: 15_000,
    refetchInterval: streamConnected ? false : 60_000,
  });
}

// Disabled until the organization is known.
export function notificationListQuery(api: Api, organizationId: string | undefined, filter: NotificationFilter) {
  return infiniteQueryOptions({
    queryKey: [...notificationKeys.lists, organizationId ?? "", filter] as const,
    queryFn: ({ pageParam, signal }) =>
      api.check(
        api.GET<{ items?: NotificationRecord[]; nextPageToken?: string | null }>("/v1/notifications", {
          query: { organizationId: organizationId ?? null, filter, pageToken: pageParam ?? null, limit: kNotificationPage },
          signal,
        }),
      ),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last?.nextPageToken ?? undefined,
    staleTime: 15_000,
    enabled: Boolean(organizationId),
  });
}

export function preferencesQuery(api: Api) {
  return queryOptions({
    queryKey: [...notificationKeys.all, "preferences"] as const,
    queryFn: ({ signal }) => api.check(api.GET<Preferences>("/v1/notification-preferences", { signal })),
    staleTime: 60_000,
  });
}

// Disabled until the organization is known.
export function broadcastsQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: [...notificationKeys.all, "broadcasts", organizationId ?? ""] as const,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ items?: Broadcast[]; canSend?: boolean }>("/v1/organizations/{organizationId}/broadcasts", {
        params: { organizationId: organizationId! }, signal,
      })),
    staleTime: 30_000,
    enabled: Boolean(organizationId),
  });
}

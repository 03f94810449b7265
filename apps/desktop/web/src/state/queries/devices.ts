// The account's devices, its sign-in history and the organization's camera
// backups, as the devices screen and a member's page read them.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface WipeRequest {
  status: "pending" | "acknowledged" | "done";
  requestedAt: string;
  requestedBy?: string | null;
  organizationName?: string | null;
  completedAt?: string | null;
}

export interface Device {
  id: string;
  name: string;
  platform: string;
  appVersion?: string | null;
  current: boolean;
  lastSeenAt?: string | null;
  createdAt: string;
  wipe: WipeRequest | null;
}

export interface DeviceList {
  items: Device[];
  limit: number;
  counted: number;
}

export interface HistoryEntry {
  id: string;
  outcome: string;
  method: string;
  deviceName: string;
  platform: string;
  current: boolean;
  at: string;
  ip?: string | null;
  appVersion?: string | null;
}

export interface Backup {
  deviceId: string;
  state: string;
  reason?: string | null;
  done: number;
  waiting: number;
  failed: number;
  lastBackupAt?: string | null;
}

export interface Backups {
  available: boolean;
  items: Backup[];
}

const kFresh = 30_000;

export function devicesQuery(api: Api) {
  return queryOptions({
    queryKey: ["devices"] as const,
    queryFn: ({ signal }) => api.check(api.GET<DeviceList>("/v1/me/devices", { signal })),
    staleTime: kFresh,
  });
}

// Disabled until the organization is known.
export function cameraBackupsQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: ["cameraBackups", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    staleTime: kFresh,
    queryFn: ({ signal }) =>
      api.check(api.GET<Backups>("/v1/organizations/{organizationId}/camera-backups", { params: { organizationId: organizationId! }, signal })),
  });
}

// The account's sign-ins, newest first, 20 a page.
export function loginHistoryQuery(api: Api) {
  return infiniteQueryOptions({
    queryKey: ["login-history"] as const,
    queryFn: ({ pageParam, signal }) =>
      api.check(api.GET<{ items: HistoryEntry[]; nextPageToken?: string | null }>("/v1/me/login-history", {
        query: pageParam ? { limit: 20, pageToken: pageParam } : { limit: 20 }, signal,
      })),
    initialPageParam: "",
    getNextPageParam: (last) => last.nextPageToken || undefined,
    staleTime: kFresh,
  });
}

// The query client, and the cached queries every screen shares: each one
// factory (key and fetcher), used to read, update and refresh its entry.
import { QueryCache, QueryClient, queryOptions, timeoutManager, useQuery, useQueryClient } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import { DriveError } from "../../api/errors";
import type { Drive, Organization, PublicStatus } from "../../routes/organization";
import type { Session } from "../../session/session";
import { useDriveApp } from "../context";
import { shownIntervals } from "../shownIntervals";

// One provider for the page's life: the cache's timers must all come from it.
let timers: ReturnType<typeof shownIntervals> | undefined;

// One retry, no refetch on focus, no interval ticking while the document is
// hidden; a 401 that reaches a query ends the session's use of the API until
// the next sign-in.
export function makeQueryClient(session: Session, onNotFound?: (key: readonly unknown[]) => void): QueryClient {
  if (!timers) {
    timers = shownIntervals();
    timeoutManager.setTimeoutProvider(timers);
  }
  return new QueryClient({
    queryCache: new QueryCache({
      onError(error, query) {
        if (error instanceof DriveError && error.status === 401) session.markUnauthorized();
        if (error instanceof DriveError && error.status === 404) onNotFound?.(query.queryKey);
      },
    }),
    defaultOptions: { queries: { retry: 1, refetchOnWindowFocus: false }, mutations: { retry: false } },
  });
}

export interface Me {
  id: string;
  email: string;
  emailVerified?: boolean;
  displayName?: string;
  name?: string;
  passwordExpiresAt?: string | null;
  platformStaff?: boolean;
  mfaEnabled?: boolean;
  mfaMethods?: string[];
  timeZone?: string;
  dateTimePreferences?: Record<string, unknown>;
  [member: string]: unknown;
}

export function meQuery(api: Api) {
  return queryOptions({
    queryKey: ["me"] as const,
    queryFn: ({ signal }) => api.check(api.GET<Me>("/v1/me", { signal })),
    staleTime: 300_000,
  });
}

export function useMe() {
  const { api, session } = useDriveApp();
  return useQuery({ ...meQuery(api), enabled: session.isAuthenticated() });
}

// The answer replaces the cached account, keeping the preferences it leaves out.
export function useReplaceMe() {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  return (next: Me) => {
    queries.setQueryData(meQuery(api).queryKey, (old) => ({
      ...next,
      sharingDefaults: next.sharingDefaults ?? old?.sharingDefaults,
      filePreferences: next.filePreferences ?? old?.filePreferences,
      dateTimePreferences: next.dateTimePreferences ?? old?.dateTimePreferences,
    }));
    void queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
  };
}

// The service answers a list, or an object holding it.
const listOf = <T>(data: T[] | Partial<Record<string, T[]>> | undefined, member: string): T[] =>
  Array.isArray(data) ? data : (data?.[member] ?? []);

export function namespacesQuery(api: Api) {
  return queryOptions({
    queryKey: ["namespaces"] as const,
    queryFn: async ({ signal }) => listOf(await api.check(api.GET<{ namespaces?: Drive[] } | Drive[]>("/v1/namespaces", { signal })), "namespaces"),
    staleTime: 30_000,
    refetchInterval: 30_000,
  });
}

export function organizationsQuery(api: Api) {
  return queryOptions({
    queryKey: ["organizations"] as const,
    queryFn: async ({ signal }) =>
      listOf(await api.check(api.GET<{ organizations?: Organization[] } | Organization[]>("/v1/organizations", { signal })), "organizations"),
    staleTime: 60_000,
  });
}

export function plansQuery(api: Api) {
  return queryOptions({
    queryKey: ["plans"] as const,
    queryFn: ({ signal }) => api.check(api.GET<unknown>("/v1/plans", { signal })),
    staleTime: 3_600_000,
  });
}

export function publicStatusQuery(api: Api) {
  return queryOptions({
    queryKey: ["publicStatus"] as const,
    queryFn: async ({ signal }) => ({
      status: await api.check(api.GET<PublicStatus>("/v1/public/status", { signal })),
      fetchedAt: Date.now(),
    }),
    refetchInterval: 300_000,
    staleTime: 300_000,
  });
}

export function featuresQuery(api: Api) {
  return queryOptions({
    queryKey: ["authFeatures"] as const,
    queryFn: ({ signal }) => api.check(api.GET<{ signup?: string; passkeys?: boolean }>("/v1/auth/features", { signal })),
    staleTime: 60_000,
  });
}

export const useNamespaces = () => useQuery(namespacesQuery(useDriveApp().api));
export const useOrganizations = () => useQuery(organizationsQuery(useDriveApp().api));
export const usePlans = () => useQuery(plansQuery(useDriveApp().api));
export const usePublicStatus = () => useQuery(publicStatusQuery(useDriveApp().api));
export const useFeatures = () => useQuery(featuresQuery(useDriveApp().api));

// The cached queries every screen shares.
import { QueryCache, QueryClient, useQuery, useQueryClient } from "@tanstack/react-query";
import { DriveError } from "../../api/errors";
import type { Drive, Organization, PublicStatus } from "../../routes/organization";
import type { Session } from "../../session/session";
import { useDriveApp } from "../context";

// One retry, no refetch on focus; a 401 that reaches a query ends the
// session's use of the API until the next sign-in.
export function makeQueryClient(session: Session, onNotFound?: (key: readonly unknown[]) => void): QueryClient {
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

export function useMe() {
  const { api, session } = useDriveApp();
  return useQuery({
    queryKey: ["me"],
    queryFn: ({ signal }) => api.check(api.GET<Me>("/v1/me", { signal })),
    staleTime: 300_000,
    enabled: session.isAuthenticated(),
  });
}

// The answer replaces the cached account, keeping the preferences it leaves out.
export function useReplaceMe() {
  const queries = useQueryClient();
  return (next: Me) => {
    queries.setQueryData<Me>(["me"], (old) => ({
      ...next,
      sharingDefaults: next.sharingDefaults ?? old?.sharingDefaults,
      filePreferences: next.filePreferences ?? old?.filePreferences,
      dateTimePreferences: next.dateTimePreferences ?? old?.dateTimePreferences,
    }));
    void queries.invalidateQueries({ queryKey: ["organizations"] });
  };
}

export function useNamespaces() {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["namespaces"],
    queryFn: async ({ signal }) => {
      const data = await api.check(api.GET<{ namespaces?: Drive[] } | Drive[]>("/v1/namespaces", { signal }));
      return Array.isArray(data) ? data : (data?.namespaces ?? []);
    },
    staleTime: 30_000,
    refetchInterval: 30_000,
  });
}

export function useOrganizations() {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["organizations"],
    queryFn: async ({ signal }) => {
      const data = await api.check(api.GET<{ organizations?: Organization[] } | Organization[]>("/v1/organizations", { signal }));
      return Array.isArray(data) ? data : (data?.organizations ?? []);
    },
    staleTime: 60_000,
  });
}

export function usePlans() {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["plans"],
    queryFn: ({ signal }) => api.check(api.GET<unknown>("/v1/plans", { signal })),
    staleTime: 3_600_000,
  });
}

export function usePublicStatus() {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["publicStatus"],
    queryFn: async ({ signal }) => ({
      status: await api.check(api.GET<PublicStatus>("/v1/public/status", { signal })),
      fetchedAt: Date.now(),
    }),
    refetchInterval: 300_000,
    staleTime: 300_000,
  });
}

export function useFeatures() {
  const { api } = useDriveApp();
  return useQuery({
    queryKey: ["authFeatures"],
    queryFn: ({ signal }) => api.check(api.GET<{ signup?: string; passkeys?: boolean }>("/v1/auth/features", { signal })),
    staleTime: 60_000,
  });
}

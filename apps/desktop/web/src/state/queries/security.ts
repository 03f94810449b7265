// The account's two-step verification state and its passkeys, as the
// security sections of settings read them.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface MfaState {
  enabled: boolean;
  methods: string[];
  recoveryCodesLeft: number;
  recoveryCodes?: string[];
}

export interface PasskeyRow {
  id: string;
  name: string;
  createdAt?: string;
}

export function mfaQuery(api: Api) {
  return queryOptions({
    queryKey: ["mfa"] as const,
    queryFn: ({ signal }) => api.check(api.GET<MfaState>("/v1/me/mfa", { signal })),
  });
}

// Disabled while the service's passkey feature is off.
export function passkeysQuery(api: Api, on: boolean) {
  return queryOptions({
    queryKey: ["passkeys"] as const,
    enabled: on,
    queryFn: ({ signal }) => api.check(api.GET<{ items: PasskeyRow[] }>("/v1/me/passkeys", { signal })),
  });
}

// An organization's plan and seats, the outcome of one checkout, and its
// invoices, as the billing screen reads them. Each is disabled until the
// organization is known.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";

export interface Billing {
  planId: string;
  seats: { used: number; limit: number };
  subscription?: { status?: string; cancelAtPeriodEnd?: boolean; amount?: number; currency?: string; renewsAt?: string };
}

export interface InvoiceRow {
  id: string;
  number?: string;
  amount?: number;
  currency?: string;
  issuedAt?: string;
}

export function billingQuery(api: Api, organizationId: string | undefined) {
  return queryOptions({
    queryKey: ["billing", organizationId ?? ""] as const,
    enabled: Boolean(organizationId),
    queryFn: ({ signal }) => api.check(api.GET<Billing>("/v1/organizations/{organizationId}/billing", { params: { organizationId: organizationId! }, signal })),
  });
}

// Disabled also without a checkout id, and for a checkout the user left.
export function checkoutQuery(api: Api, organizationId: string | undefined, checkoutId: string | undefined, canceled: boolean) {
  return queryOptions({
    queryKey: ["checkout", organizationId ?? "", checkoutId ?? ""] as const,
    enabled: Boolean(organizationId) && Boolean(checkoutId) && !canceled,
    queryFn: ({ signal }) =>
      api.check(api.GET<{ status?: string }>("/v1/organizations/{organizationId}/checkout/{checkoutId}", {
        params: { organizationId: organizationId!, checkoutId: checkoutId! }, signal,
      })),
  });
}

export function invoicesQuery(api: Api, organizationId: string) {
  return queryOptions({
    queryKey: ["invoices", organizationId] as const,
    queryFn: ({ signal }) => api.check(api.GET<{ items: InvoiceRow[] }>("/v1/organizations/{organizationId}/invoices", { params: { organizationId }, signal })),
  });
}

// The billing screen: plan, seats and invoices of the current organization,
// a checkout that opens in the browser, and the outcome of a checkout the
// route names (reached through the checkout deep link).
import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { billingQuery, checkoutQuery } from "../state/queries/billing";
import { useOrganizations } from "../state/queries/common";
import { local, writeKey } from "../session/storage";
import { FailureText, kOrganizationKey, useAction, useCurrentOrganization } from "../ui/orgParts";
import { checkoutOutcome } from "./billing";
import { InvoiceList, SubscriptionPanel } from "./SubscriptionPanel";
import { Button } from "../ui/kit";


export function BillingScreen({ checkout, organization, canceled }: { checkout?: string | undefined; organization?: string | undefined; canceled?: boolean | undefined }) {
  const { t } = useTranslation();
  const { api, openExternal } = useDriveApp();
  const orgs = useOrganizations();
  const current = useCurrentOrganization();
  // A checkout's organization becomes current when the user belongs to it.
  const named = organization && orgs.data?.some((o) => o.id === organization) ? organization : null;
  useEffect(() => {
    if (named && current?.id !== named) writeKey(local, kOrganizationKey, named);
  }, [named, current?.id]);
  const orgId = named ?? current?.id;
  const params = { organizationId: orgId ?? "" };
  const billing = useQuery(billingQuery(api, orgId));
  const status = useQuery(checkoutQuery(api, orgId, checkout, Boolean(canceled)));
  const action = useAction();
  const outcome = checkout && (canceled || status.data) ? checkoutOutcome(canceled, status.data?.status) : null;
  return (
    <section className="screen billing" data-screen="billing">
      <h1>{t("pages.billing.title")}</h1>
      {outcome ? <p role="status" data-testid="checkout-outcome">{t(`pages.billing.outcome.${outcome}`)}</p> : null}
      <FailureText error={status.error ?? billing.error ?? action.error} />
      {billing.data ? (
        <>
          <p>{t("pages.billing.plan", { plan: t(`plans.${billing.data.planId}`, { defaultValue: billing.data.planId }) })}</p>
          <p>{t("pages.billing.seats", { used: billing.data.seats.used, count: billing.data.seats.limit })}</p>
        </>
      ) : null}
      <div>
        <Button variant="primary" isDisabled={!orgId || action.busy} onPress={() => void action.run(async () => {
          const made = await api.check(api.POST<{ url: string }>("/v1/organizations/{organizationId}/checkout", { params, body: { planId: "business" } }));
          await openExternal(made.url);
        })}>{t("pages.billing.upgrade")}</Button>
      </div>
      {orgId && billing.data ? <SubscriptionPanel key={orgId} orgId={orgId} billing={billing.data} /> : null}
      {orgId ? <InvoiceList orgId={orgId} /> : null}
    </section>
  );
}

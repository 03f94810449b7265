// Managing an organization's subscription on the billing screen: a plan
// and seat change shown as a preview before it is applied, cancelling at
// the end of the period and resuming, the provider's portal (opened in the
// browser), and the invoices with their PDF.
import { useState, type FormEvent } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { billingQuery, invoicesQuery, type Billing } from "../state/queries/billing";
import { numberLocale, numberText } from "../format/format";
import { pageLocale } from "../state/authRules";
import { FailureText, useAction } from "../ui/orgParts";
import { saveBlob } from "../upload/download";
import { checkSeats, money } from "./billing";
import { Button, NumberField, Select } from "../ui/kit";
import "./billing.css";


interface Preview {
  planId: string;
  seats: number;
  amountDue: number;
  nextAmount: number;
  currency: string;
}


const kPlans = ["team", "business"] as const;
const kPlainNumber: Intl.NumberFormatOptions = { useGrouping: false };

export function SubscriptionPanel({ orgId, billing }: { orgId: string; billing: Billing }) {
  const { t, i18n } = useTranslation();
  const { api, openExternal } = useDriveApp();
  const queries = useQueryClient();
  const locale = numberLocale(pageLocale(i18n.language));
  const params = { organizationId: orgId };
  const [plan, setPlan] = useState(billing.planId);
  const [seats, setSeats] = useState(billing.seats.limit);
  // A message stays until the next try: the field commits as the pointer
  // leaves it for the button, and clearing the message then would move the
  // button from under the click.
  const [field, setField] = useState<string | undefined>();
  const [preview, setPreview] = useState<Preview | null>(null);
  const action = useAction();
  const keep = (next: Billing) => {
    queries.setQueryData(billingQuery(api, orgId).queryKey, next);
    void queries.invalidateQueries({ queryKey: invoicesQuery(api, orgId).queryKey });
  };
  const ask = (e: FormEvent) => {
    e.preventDefault();
    const key = checkSeats(numberText(seats), billing.seats.used);
    setField(key);
    setPreview(null);
    if (key) return;
    void action.run(async () => setPreview(await api.check(api.POST<Preview>("/v1/organizations/{organizationId}/subscription/preview", { params, body: { planId: plan, seats } }))));
  };
  const apply = () => {
    if (!preview) return;
    void action.run(async () => {
      keep(await api.check(api.PATCH<Billing>("/v1/organizations/{organizationId}/subscription", { params, body: { planId: preview.planId, seats: preview.seats } })));
      setPreview(null);
    });
  };
  const canceling = billing.subscription?.cancelAtPeriodEnd === true;
  return (
    <div data-testid="subscription">
      <h2>{t("accountSettings.billing.subscription")}</h2>
      {billing.subscription?.amount !== undefined && billing.subscription.currency ? (
        <p>{t("accountSettings.billing.amount", { amount: money(billing.subscription.amount, billing.subscription.currency, locale) })}</p>
      ) : null}
      {canceling ? <p role="status">{t("accountSettings.billing.canceling")}</p> : null}
      <FailureText error={action.error} />
      <form onSubmit={ask} noValidate className="subscription-form">
        <Select label={t("accountSettings.billing.plan")} value={plan} onChange={(p) => { setPlan(p); setPreview(null); }}
          options={kPlans.map((p) => ({ key: p, text: t(`plans.${p}`, { defaultValue: p }) }))} />
        <NumberField label={t("accountSettings.billing.seats")} minValue={0} formatOptions={kPlainNumber} value={seats} error={field ? t(field, { count: billing.seats.used }) : undefined}
          onChange={(n) => { setSeats(n); setPreview(null); }} />
        <Button type="submit" isDisabled={action.busy}>{t("accountSettings.billing.preview")}</Button>
      </form>
      {preview ? (
        <div data-testid="subscription-preview">
          <p>{t("accountSettings.billing.dueNow", { amount: money(preview.amountDue, preview.currency, locale) })}</p>
          <p>{t("accountSettings.billing.nextAmount", { amount: money(preview.nextAmount, preview.currency, locale) })}</p>
          <Button variant="primary" isDisabled={action.busy} onPress={apply}>{t("accountSettings.billing.apply")}</Button>
        </div>
      ) : null}
      <div className="billing-actions">
        <Button isDisabled={action.busy} onPress={() => void action.run(async () => keep(await api.check(api.POST<Billing>(
          canceling ? "/v1/organizations/{organizationId}/subscription/resume" : "/v1/organizations/{organizationId}/subscription/cancel", { params }))))}>
          {t(canceling ? "accountSettings.billing.resume" : "accountSettings.billing.cancel")}
        </Button>
        <Button isDisabled={action.busy} onPress={() => void action.run(async () => {
          const portal = await api.check(api.POST<{ url: string }>("/v1/organizations/{organizationId}/subscription/portal", { params }));
          await openExternal(portal.url);
        })}>{t("accountSettings.billing.portal")}</Button>
      </div>
    </div>
  );
}

export function InvoiceList({ orgId }: { orgId: string }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const locale = numberLocale(pageLocale(i18n.language));
  const action = useAction();
  const params = { organizationId: orgId };
  const invoices = useQuery(invoicesQuery(api, orgId));
  return (
    <div data-testid="invoices">
      <h2>{t("pages.billing.invoices")}</h2>
      <FailureText error={invoices.error ?? action.error} />
      {invoices.data && invoices.data.items.length === 0 ? <p>{t("pages.billing.noInvoices")}</p> : null}
      <ul className="invoice-list">
        {invoices.data?.items.map((i) => (
          <li key={i.id} data-testid="invoice">
            <bdi>{i.number ?? i.id}</bdi>{" "}
            {i.amount !== undefined && i.currency ? <span>{money(i.amount, i.currency, locale)}</span> : null}{" "}
            <Button size="sm" isDisabled={action.busy} onPress={() => void action.run(async () => {
              const pdf = await api.check(api.GET<Blob>("/v1/organizations/{organizationId}/invoices/{invoiceId}/pdf", { params: { ...params, invoiceId: i.id }, parseAs: "blob" }));
              saveBlob(pdf, `${i.number ?? i.id}.pdf`);
            })}>{t("accountSettings.billing.pdf")}</Button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// The platform console for the service's staff: find an organization, see
// and change its plan grant, overrides and suspension, start a view-as-member
// session in it; the service's usage, feature rollouts and abuse reports.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useMe } from "../state/queries/common";
import { platformOrganizationSearchQuery } from "../state/queries/platform";
import { local, writeKey } from "../session/storage";
import { writeStaffView, type StaffView } from "../session/staffView";
import { AbuseReports } from "../platform/AbuseReports";
import { OrganizationPanel } from "../platform/OrganizationPanel";
import { Rollouts } from "../platform/Rollouts";
import { ServiceUsage } from "../platform/ServiceUsage";
import { checkStaffStart, kDefaultStaffMinutes, kStaffMinutes } from "./staffSession";
import { FailureText, kOrganizationKey, useAction } from "../ui/orgParts";

export function AdminScreen() {
  const { t } = useTranslation();
  const { api, navigate } = useDriveApp();
  const me = useMe();
  const queries = useQueryClient();
  const [q, setQ] = useState("");
  const [search, setSearch] = useState("");
  const found = useQuery(platformOrganizationSearchQuery(api, search, me.data?.platformStaff === true));
  const [chosen, setChosen] = useState<string | null>(null);
  const [form, setForm] = useState({ email: "", minutes: kDefaultStaffMinutes, ticket: "", reason: "" });
  const [key, setKey] = useState<string | undefined>();
  const action = useAction();
  if (me.data && !me.data.platformStaff) return <section className="screen" data-screen="admin"><p>{t("errors.forbidden")}</p></section>;

  const start = () => {
    const problem = checkStaffStart(form);
    setKey(problem);
    if (problem || !chosen) return;
    void action.run(async () => {
      const view = await api.check(api.POST<StaffView & { organizationId: string }>("/v1/platform/organizations/{organizationId}/impersonations", {
        params: { organizationId: chosen },
        body: { email: form.email.trim(), minutes: form.minutes, ticket: form.ticket.trim(), reason: form.reason.trim() },
      }));
      writeKey(local, kOrganizationKey, view.organizationId);
      queries.clear();
      writeStaffView(view);
      navigate({ name: "home" });
    });
  };

  return (
    <section className="screen" data-screen="admin">
      <h1>{t("pages.admin.title")}</h1>
      <form onSubmit={(e) => { e.preventDefault(); setSearch(q); }}>
        <input aria-label={t("pages.admin.find")} value={q} onChange={(e) => setQ(e.target.value)} />
        <button type="submit">{t("pages.admin.search")}</button>
      </form>
      <ul>
        {found.data?.items.map((o) => (
          <li key={o.id}>
            <label><input type="radio" name="org" checked={chosen === o.id} onChange={() => setChosen(o.id)} /> {o.name}</label>
          </li>
        ))}
      </ul>
      {chosen ? <OrganizationPanel key={chosen} id={chosen} /> : null}
      {chosen ? (
        <section aria-label={t("pages.admin.view.title")}>
          <h2>{t("pages.admin.view.title")}</h2>
          <input aria-label={t("pages.admin.view.email")} value={form.email} onChange={(e) => setForm({ ...form, email: e.target.value })} />
          <select aria-label={t("pages.admin.view.minutes")} value={form.minutes} onChange={(e) => setForm({ ...form, minutes: Number(e.target.value) })}>
            {kStaffMinutes.map((m) => <option key={m} value={m}>{t("pages.admin.view.minutesOption", { minutes: String(m) })}</option>)}
          </select>
          <input aria-label={t("pages.admin.view.ticket")} value={form.ticket} onChange={(e) => setForm({ ...form, ticket: e.target.value })} />
          <input aria-label={t("pages.admin.view.reason")} value={form.reason} onChange={(e) => setForm({ ...form, reason: e.target.value })} />
          <button type="button" disabled={action.busy} onClick={start}>{t("pages.admin.view.start")}</button>
          {key ? <p role="alert">{t(key)}</p> : null}
          <FailureText error={action.error} />
        </section>
      ) : null}
      {me.data?.platformStaff ? <ServiceUsage /> : null}
      {me.data?.platformStaff ? <Rollouts organizationId={chosen} /> : null}
      {me.data?.platformStaff ? <AbuseReports /> : null}
    </section>
  );
}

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
import { Button, Field, RadioGroup, Select } from "../ui/kit";
import "./org.css";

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
  if (me.data && !me.data.platformStaff) return <section className="screen org-screen" data-screen="admin"><p>{t("errors.forbidden")}</p></section>;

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
    <section className="screen org-screen" data-screen="admin">
      <h1>{t("pages.admin.title")}</h1>
      <div className="org-section">
        <form className="org-form" onSubmit={(e) => { e.preventDefault(); setSearch(q); }}>
          <Field label={t("pages.admin.find")} type="search" value={q} onChange={setQ} />
          <Button type="submit" variant="primary">{t("pages.admin.search")}</Button>
        </form>
        {found.data?.items.length ? (
          <RadioGroup label={t("pages.admin.found")} value={chosen} onChange={setChosen}
            options={found.data.items.map((o) => ({ key: o.id, text: o.name }))} />
        ) : null}
      </div>
      {chosen ? <OrganizationPanel key={chosen} id={chosen} /> : null}
      {chosen ? (
        <section className="org-section" aria-label={t("pages.admin.view.title")}>
          <h2>{t("pages.admin.view.title")}</h2>
          <div className="org-form">
            <Field label={t("pages.admin.view.email")} type="email" value={form.email} onChange={(email) => setForm({ ...form, email })} />
            <div className="org-narrow">
              <Select label={t("pages.admin.view.minutes")} value={String(form.minutes)} onChange={(v) => setForm({ ...form, minutes: Number(v) })}
                options={kStaffMinutes.map((m) => ({ key: String(m), text: t("pages.admin.view.minutesOption", { count: m }) }))} />
            </div>
            <Field label={t("pages.admin.view.ticket")} value={form.ticket} onChange={(ticket) => setForm({ ...form, ticket })} />
            <Field label={t("pages.admin.view.reason")} value={form.reason} onChange={(reason) => setForm({ ...form, reason })} />
          </div>
          {key ? <p role="alert" className="org-alert">{t(key)}</p> : null}
          <div className="org-actions">
            <Button variant="primary" isDisabled={action.busy} onPress={start}>{t("pages.admin.view.start")}</Button>
          </div>
          <FailureText error={action.error} />
        </section>
      ) : null}
      {me.data?.platformStaff ? <ServiceUsage /> : null}
      {me.data?.platformStaff ? <Rollouts organizationId={chosen} /> : null}
      {me.data?.platformStaff ? <AbuseReports /> : null}
    </section>
  );
}

// The audit log (`audit`): events in pages of 50 under the chosen filters,
// one event opened from the route's `event`, and exports in CSV or JSON
// lines saved as files.
import { useState } from "react";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { FailureText, RouteLink, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { useDatePreferences, useFormats } from "../../ui/desktopParts";
import { useHalfTyped } from "../../ui/halfTyped";
import { Button, DateTimeField, Field, Select } from "../../ui/kit";
import { auditQuery, kNoFilters, type AuditFilters } from "./auditQuery";
import { auditFileName, saveBlob } from "./files";
import { SectionFailure } from "./SectionFailure";
import { orgSettingQuery } from "../../state/queries/organization";
import { auditActionsQuery, auditEventQuery, auditLogQuery, type AuditEvent } from "../../state/queries/audit";
import "../org.css";

const kOutcomes = ["success", "failure"] as const;
// The select's key for "no filter".
const kAny = "any";

export function AuditScreen({ event }: { event?: string | undefined }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const f = useFormats();
  const datePrefs = useDatePreferences();
  const org = useCurrentOrganization();
  const organizationId = org?.id ?? "";
  const [form, setForm] = useState<AuditFilters>(kNoFilters);
  const [applied, setApplied] = useState<Array<[string, string]>>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const half = useHalfTyped<"from" | "to">();
  // Clearing draws the time fields anew, so a half-typed time goes too.
  const [cleared, setCleared] = useState(0);
  const exporting = useAction();
  const params = { organizationId };
  const actions = useQuery(auditActionsQuery(api, org?.id));
  const groups = useQuery(orgSettingQuery<{ items: Array<{ id: string; name: string }> }>(api, org?.id, "groups"));
  const log = useInfiniteQuery(auditLogQuery(api, org?.id, applied, !event));
  const one = useQuery(auditEventQuery(api, org?.id, event));
  const set = (key: keyof AuditFilters) => (value: string) => { setForm({ ...form, [key]: value === kAny ? "" : value }); setProblem(null); };
  const exportAs = (format: "csv" | "jsonl") => exporting.run(async () => {
    const blob = await api.check(api.GET<Blob>("/v1/organizations/{organizationId}/audit/export", { params, query: [...applied, ["format", format]], parseAs: "blob" }));
    saveBlob(blob, auditFileName(format, new Date()));
  });
  const actionName = (a: string) => t(`audit.actions.${a}`, { defaultValue: a });
  const outcomeName = (o: string) => t(`audit.outcomes.${o}`, { defaultValue: o });
  const any = { key: kAny, text: t("audit.filters.any") };
  if (event) {
    const e = one.data?.items[0];
    return (
      <section className="screen org-screen" data-screen="audit">
        <h1>{t("routes.audit")}</h1>
        <div><RouteLink route={{ name: "audit" }}>{t("audit.back")}</RouteLink></div>
        <SectionFailure area="audit" error={one.error} />
        {e ? (
          <dl data-testid="audit-event" className="org-section org-dl">
            <dt>{t("audit.columns.at")}</dt><dd>{f.dateTime(e.at)}</dd>
            <dt>{t("audit.columns.actor")}</dt><dd><bdi dir="ltr">{e.actor}</bdi></dd>
            <dt>{t("audit.columns.action")}</dt><dd>{actionName(e.action)}</dd>
            <dt>{t("audit.columns.outcome")}</dt><dd>{outcomeName(e.outcome)}</dd>
            <dt>{t("audit.columns.ip")}</dt><dd><bdi dir="ltr">{e.ip}</bdi></dd>
            <dt>{t("audit.columns.target")}</dt><dd><bdi>{e.target}</bdi></dd>
          </dl>
        ) : null}
      </section>
    );
  }
  const items = log.data?.pages.flatMap((p) => p.items) ?? [];
  const row = (e: AuditEvent) => (
    <tr key={e.id} data-testid="audit-row">
      <td>{f.dateTime(e.at)}</td><td><bdi dir="ltr">{e.actor}</bdi></td><td>{actionName(e.action)}</td>
      <td>{outcomeName(e.outcome)}</td><td><bdi dir="ltr">{e.ip}</bdi></td><td><bdi>{e.target}</bdi></td>
      <td><RouteLink route={{ name: "audit", event: e.id }}>{t("audit.open")}</RouteLink></td>
    </tr>
  );
  return (
    <section className="screen org-screen" data-screen="audit">
      <h1>{t("routes.audit")}</h1>
      <div><RouteLink route={{ name: "auditAlerts" }}>{t("routes.auditAlerts")}</RouteLink></div>
      <form className="org-section" aria-label={t("audit.filters.title")} onSubmit={(e) => {
        e.preventDefault();
        const q = half.any ? { ok: false as const, key: "audit.filters.badTime" } : auditQuery(form);
        if (!q.ok) return setProblem(q.key);
        setApplied(q.query);
      }}>
        <div className="org-form">
          <DateTimeField key={`from-${cleared}`} label={t("audit.filters.from")} value={form.from || null} onChange={(v) => set("from")(v ?? "")}
            onIncompleteChange={half.hear("from")} preferences={datePrefs} />
          <DateTimeField key={`to-${cleared}`} label={t("audit.filters.to")} value={form.to || null} onChange={(v) => set("to")(v ?? "")}
            onIncompleteChange={half.hear("to")} preferences={datePrefs} />
          <Field label={t("audit.filters.actor")} type="email" value={form.actor} onChange={set("actor")} />
          <Field label={t("audit.filters.ip")} value={form.ip} onChange={set("ip")} />
        </div>
        <div className="org-form">
          <Select label={t("audit.filters.group")} value={form.group || kAny} onChange={set("group")}
            options={[any, ...(groups.data?.items ?? []).map((g) => ({ key: g.id, text: g.name }))]} />
          <Select label={t("audit.filters.action")} value={form.action || kAny} onChange={set("action")}
            options={[any, ...(actions.data?.actions ?? []).map((a) => ({ key: a, text: actionName(a) }))]} />
          <Select label={t("audit.filters.outcome")} value={form.outcome || kAny} onChange={set("outcome")}
            options={[any, ...kOutcomes.map((o) => ({ key: o, text: outcomeName(o) }))]} />
        </div>
        {problem ? <p role="alert" className="org-alert">{t(problem)}</p> : null}
        <div className="org-actions">
          <Button type="submit" variant="primary">{t("audit.filters.apply")}</Button>
          <Button onPress={() => { setForm(kNoFilters); setApplied([]); setProblem(null); setCleared((n) => n + 1); }}>{t("audit.filters.clear")}</Button>
        </div>
      </form>
      <div className="org-actions">
        <Button isDisabled={exporting.busy} onPress={() => void exportAs("csv")}>{t("audit.exportCsv")}</Button>
        <Button isDisabled={exporting.busy} onPress={() => void exportAs("jsonl")}>{t("audit.exportJsonl")}</Button>
      </div>
      <FailureText error={exporting.error} />
      <SectionFailure area="audit" error={log.error} />
      {log.data && items.length === 0 ? <p>{t("audit.none")}</p> : null}
      {items.length ? (
        <div className="org-table-wrap">
          <table className="org-table">
            <thead>
              <tr>
                <th scope="col">{t("audit.columns.at")}</th><th scope="col">{t("audit.columns.actor")}</th><th scope="col">{t("audit.columns.action")}</th>
                <th scope="col">{t("audit.columns.outcome")}</th><th scope="col">{t("audit.columns.ip")}</th><th scope="col">{t("audit.columns.target")}</th>
                <th scope="col"><span className="org-visually-hidden">{t("audit.open")}</span></th>
              </tr>
            </thead>
            <tbody>{items.map(row)}</tbody>
          </table>
        </div>
      ) : null}
      {log.hasNextPage ? (
        <div className="org-actions">
          <Button isDisabled={log.isFetchingNextPage} onPress={() => void log.fetchNextPage()}>{t("audit.more")}</Button>
        </div>
      ) : null}
    </section>
  );
}

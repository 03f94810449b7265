// The audit log (`audit`): events in pages of 50 under the chosen filters,
// one event opened from the route's `event`, and exports in CSV or JSON
// lines saved as files.
import { useState } from "react";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { Link } from "../../ui/formParts";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { auditQuery, kNoFilters, type AuditFilters } from "./auditQuery";
import { auditFileName, saveBlob } from "./files";
import { SectionFailure } from "./SectionFailure";
import { orgSettingQuery } from "../../state/queries/organization";
import { auditActionsQuery, auditEventQuery, auditLogQuery, type AuditEvent } from "../../state/queries/audit";
const kOutcomes = ["success", "failure"] as const;

export function AuditScreen({ event }: { event?: string | undefined }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const org = useCurrentOrganization();
  const organizationId = org?.id ?? "";
  const [form, setForm] = useState<AuditFilters>(kNoFilters);
  const [applied, setApplied] = useState<Array<[string, string]>>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const exporting = useAction();
  const params = { organizationId };
  const actions = useQuery(auditActionsQuery(api, org?.id));
  const groups = useQuery(orgSettingQuery<{ items: Array<{ id: string; name: string }> }>(api, org?.id, "groups"));
  const log = useInfiniteQuery(auditLogQuery(api, org?.id, applied, !event));
  const one = useQuery(auditEventQuery(api, org?.id, event));
  const set = (key: keyof AuditFilters) => (e: { target: { value: string } }) => { setForm({ ...form, [key]: e.target.value }); setProblem(null); };
  const exportAs = (format: "csv" | "jsonl") => exporting.run(async () => {
    const blob = await api.check(api.GET<Blob>("/v1/organizations/{organizationId}/audit/export", { params, query: [...applied, ["format", format]], parseAs: "blob" }));
    saveBlob(blob, auditFileName(format, new Date()));
  });
  const when = (at: string) => new Date(at).toLocaleString(i18n.language);
  const row = (e: AuditEvent) => (
    <tr key={e.id} data-testid="audit-row">
      <td>{when(e.at)}</td><td>{e.actor}</td><td>{t(`audit.actions.${e.action}`, { defaultValue: e.action })}</td>
      <td>{t(`audit.outcomes.${e.outcome}`, { defaultValue: e.outcome })}</td><td>{e.ip}</td><td>{e.target}</td>
      <td><Link route={{ name: "audit", event: e.id }}>{t("audit.open")}</Link></td>
    </tr>
  );
  if (event) {
    const e = one.data?.items[0];
    return (
      <section className="screen" data-screen="audit">
        <h1>{t("routes.audit")}</h1>
        <Link route={{ name: "audit" }}>{t("audit.back")}</Link>
        <SectionFailure area="audit" error={one.error} />
        {e ? (
          <dl data-testid="audit-event">
            <dt>{t("audit.columns.at")}</dt><dd>{when(e.at)}</dd>
            <dt>{t("audit.columns.actor")}</dt><dd>{e.actor}</dd>
            <dt>{t("audit.columns.action")}</dt><dd>{t(`audit.actions.${e.action}`, { defaultValue: e.action })}</dd>
            <dt>{t("audit.columns.outcome")}</dt><dd>{t(`audit.outcomes.${e.outcome}`, { defaultValue: e.outcome })}</dd>
            <dt>{t("audit.columns.ip")}</dt><dd>{e.ip}</dd>
            <dt>{t("audit.columns.target")}</dt><dd>{e.target}</dd>
          </dl>
        ) : null}
      </section>
    );
  }
  const items = log.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <section className="screen" data-screen="audit">
      <h1>{t("routes.audit")}</h1>
      <Link route={{ name: "auditAlerts" }}>{t("routes.auditAlerts")}</Link>
      <form className="filters" onSubmit={(e) => {
        e.preventDefault();
        const q = auditQuery(form);
        if (!q.ok) return setProblem(q.key);
        setApplied(q.query);
      }}>
        <label>{t("audit.filters.from")} <input type="datetime-local" value={form.from} onChange={set("from")} /></label>
        <label>{t("audit.filters.to")} <input type="datetime-local" value={form.to} onChange={set("to")} /></label>
        <label>{t("audit.filters.actor")} <input type="email" value={form.actor} onChange={set("actor")} /></label>
        <label>{t("audit.filters.group")}{" "}
          <select value={form.group} onChange={set("group")}>
            <option value="">{t("audit.filters.any")}</option>
            {groups.data?.items.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
          </select>
        </label>
        <label>{t("audit.filters.action")}{" "}
          <select value={form.action} onChange={set("action")}>
            <option value="">{t("audit.filters.any")}</option>
            {actions.data?.actions.map((a) => <option key={a} value={a}>{t(`audit.actions.${a}`, { defaultValue: a })}</option>)}
          </select>
        </label>
        <label>{t("audit.filters.outcome")}{" "}
          <select value={form.outcome} onChange={set("outcome")}>
            <option value="">{t("audit.filters.any")}</option>
            {kOutcomes.map((o) => <option key={o} value={o}>{t(`audit.outcomes.${o}`)}</option>)}
          </select>
        </label>
        <label>{t("audit.filters.ip")} <input value={form.ip} onChange={set("ip")} /></label>
        <button type="submit">{t("audit.filters.apply")}</button>
        <button type="button" onClick={() => { setForm(kNoFilters); setApplied([]); setProblem(null); }}>{t("audit.filters.clear")}</button>
      </form>
      {problem ? <p role="alert">{t(problem)}</p> : null}
      <div>
        <button type="button" disabled={exporting.busy} onClick={() => void exportAs("csv")}>{t("audit.exportCsv")}</button>
        <button type="button" disabled={exporting.busy} onClick={() => void exportAs("jsonl")}>{t("audit.exportJsonl")}</button>
      </div>
      <FailureText error={exporting.error} />
      <SectionFailure area="audit" error={log.error} />
      {log.data && items.length === 0 ? <p>{t("audit.none")}</p> : null}
      <table>
        <tbody>{items.map(row)}</tbody>
      </table>
      {log.hasNextPage ? (
        <button type="button" disabled={log.isFetchingNextPage} onClick={() => void log.fetchNextPage()}>{t("audit.more")}</button>
      ) : null}
    </section>
  );
}

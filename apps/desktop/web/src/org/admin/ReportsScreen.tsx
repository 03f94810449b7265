// Reports (`orgReports`): usage and activity over a chosen number of days,
// kept fresh for 300 s, each as a bar chart and a table with a CSV export.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { formatBytes, formatNumber } from "../../format/format";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { Button, Select } from "../../ui/kit";
import { reportFileName, saveBlob } from "./files";
import { BarChart } from "./BarChart";
import { orgReportQuery, type ActivityRow, type UsageRow } from "../../state/queries/orgAdmin";
import "../org.css";

const kDayChoices = [7, 30, 90, 365] as const;

export function ReportsScreen() {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const org = useCurrentOrganization();
  const [days, setDays] = useState(30);
  const exporting = useAction();
  const lang = i18n.language === "ar" ? "ar" : "en";
  const actionName = (action: string) => t(`audit.actions.${action}`, { defaultValue: action });
  const usage = useQuery(orgReportQuery<UsageRow>(api, org?.id, "usage", days));
  const activity = useQuery(orgReportQuery<ActivityRow>(api, org?.id, "activity", days));
  const exportReport = (report: string) => exporting.run(async () => {
    const blob = await api.check(api.GET<Blob>("/v1/organizations/{organizationId}/reports/{report}/export", {
      params: { organizationId: org?.id ?? "", report }, query: { days }, parseAs: "blob",
    }));
    saveBlob(blob, reportFileName(report, new Date()));
  });
  return (
    <section className="screen org-screen" data-screen="orgReports">
      <h1>{t("routes.orgReports")}</h1>
      <div className="org-form">
        <div className="org-narrow">
          <Select label={t("orgAdmin.reports.days")} value={String(days)} onChange={(v) => setDays(Number(v))}
            options={kDayChoices.map((d) => ({ key: String(d), text: t("orgAdmin.reports.lastDays", { count: d }) }))} />
        </div>
      </div>
      <FailureText error={exporting.error} />
      <section className="org-section" aria-label={t("orgAdmin.reports.usage")}>
        <h2>{t("orgAdmin.reports.usage")}</h2>
        <div className="org-actions">
          <Button isDisabled={exporting.busy} onPress={() => void exportReport("usage")}>{t("orgAdmin.reports.export")}</Button>
        </div>
        <FailureText error={usage.error} />
        <BarChart title={t("orgAdmin.reports.usageChart")} format={(v) => formatBytes(lang, v)}
          rows={(usage.data?.rows ?? []).map((r) => ({ key: r.userId, label: r.email, value: r.usedBytes }))} />
        {usage.data?.rows.length ? (
          <table className="org-table">
            <thead><tr><th scope="col">{t("orgAdmin.reports.member")}</th><th scope="col">{t("orgAdmin.reports.stored")}</th></tr></thead>
            <tbody>
              {usage.data.rows.map((r) => <tr key={r.userId}><td><bdi dir="ltr">{r.email}</bdi></td><td>{formatBytes(lang, r.usedBytes)}</td></tr>)}
            </tbody>
          </table>
        ) : null}
      </section>
      <section className="org-section" aria-label={t("orgAdmin.reports.activity")}>
        <h2>{t("orgAdmin.reports.activity")}</h2>
        <div className="org-actions">
          <Button isDisabled={exporting.busy} onPress={() => void exportReport("activity")}>{t("orgAdmin.reports.export")}</Button>
        </div>
        <FailureText error={activity.error} />
        <BarChart title={t("orgAdmin.reports.activityChart")} format={(v) => formatNumber(lang, v)}
          rows={(activity.data?.rows ?? []).map((r) => ({ key: r.action, label: actionName(r.action), value: r.count }))} />
        {activity.data?.rows.length ? (
          <table className="org-table">
            <thead><tr><th scope="col">{t("audit.columns.action")}</th><th scope="col">{t("orgAdmin.reports.count")}</th></tr></thead>
            <tbody>
              {activity.data.rows.map((r) => <tr key={r.action}><td>{actionName(r.action)}</td><td>{formatNumber(lang, r.count)}</td></tr>)}
            </tbody>
          </table>
        ) : null}
      </section>
    </section>
  );
}

// Reports (`orgReports`): usage and activity over a chosen number of days,
// kept fresh for 300 s, each as a bar chart and a table with a CSV export.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { formatBytes, formatNumber } from "../../format/format";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { reportFileName, saveBlob } from "./files";
import { BarChart } from "./BarChart";
import { orgReportQuery, type ActivityRow, type UsageRow } from "../../state/queries/orgAdmin";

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
    <section className="screen" data-screen="orgReports">
      <h1>{t("routes.orgReports")}</h1>
      <label>
        {t("orgAdmin.reports.days")}{" "}
        <select value={days} onChange={(e) => setDays(Number(e.target.value))}>
          {kDayChoices.map((d) => <option key={d} value={d}>{t("orgAdmin.reports.lastDays", { n: d })}</option>)}
        </select>
      </label>
      <FailureText error={exporting.error} />
      <section aria-label={t("orgAdmin.reports.usage")}>
        <h2>{t("orgAdmin.reports.usage")}</h2>
        <button type="button" disabled={exporting.busy} onClick={() => void exportReport("usage")}>{t("orgAdmin.reports.export")}</button>
        <FailureText error={usage.error} />
        <BarChart title={t("orgAdmin.reports.usageChart")} format={(v) => formatBytes(lang, v)}
          rows={(usage.data?.rows ?? []).map((r) => ({ key: r.userId, label: r.email, value: r.usedBytes }))} />
        <table>
          <tbody>
            {usage.data?.rows.map((r) => <tr key={r.userId}><td>{r.email}</td><td>{formatBytes(lang, r.usedBytes)}</td></tr>)}
          </tbody>
        </table>
      </section>
      <section aria-label={t("orgAdmin.reports.activity")}>
        <h2>{t("orgAdmin.reports.activity")}</h2>
        <button type="button" disabled={exporting.busy} onClick={() => void exportReport("activity")}>{t("orgAdmin.reports.export")}</button>
        <FailureText error={activity.error} />
        <BarChart title={t("orgAdmin.reports.activityChart")} format={(v) => formatNumber(lang, v)}
          rows={(activity.data?.rows ?? []).map((r) => ({ key: r.action, label: actionName(r.action), value: r.count }))} />
        <table>
          <tbody>
            {activity.data?.rows.map((r) => <tr key={r.action}><td>{actionName(r.action)}</td><td>{formatNumber(lang, r.count)}</td></tr>)}
          </tbody>
        </table>
      </section>
    </section>
  );
}

// Abuse reports in the staff console: the open ones (or all), and an action
// with a note on one.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { FailureText, useAction } from "../ui/orgParts";
import { abuseReportsQuery, platformKeys, platformOrganizationQuery } from "../state/queries/platform";
import { kReportActions } from "./consoleRules";


export function AbuseReports() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [only, setOnly] = useState<"open" | "">("open");
  const reports = useQuery(abuseReportsQuery(api, only));
  const [choice, setChoice] = useState<Record<string, { action: string; note: string }>>({});
  const action = useAction();
  return (
    <section aria-label={t("platformConsole.reports")}>
      <h2>{t("platformConsole.reports")}</h2>
      <label><input type="checkbox" checked={only === "open"} onChange={(e) => setOnly(e.target.checked ? "open" : "")} /> {t("platformConsole.openOnly")}</label>
      {reports.data?.items.length === 0 ? <p>{t("platformConsole.noReports")}</p> : null}
      <ul>
        {reports.data?.items.map((r) => {
          const c = choice[r.id] ?? { action: kReportActions[0], note: "" };
          return (
            <li key={r.id} data-report={r.id} data-state={r.state}>
              {r.kind} · {r.target} · {r.reason} · {t(`platformConsole.reportStates.${r.state}`)}
              {r.state === "open" ? (
                <>
                  <select aria-label={t("platformConsole.reportAction")} value={c.action} onChange={(e) => setChoice({ ...choice, [r.id]: { ...c, action: e.target.value } })}>
                    {kReportActions.map((a) => <option key={a} value={a}>{t(`platformConsole.reportActions.${a}`)}</option>)}
                  </select>
                  <input aria-label={t("platformConsole.reportNote")} value={c.note} onChange={(e) => setChoice({ ...choice, [r.id]: { ...c, note: e.target.value } })} />
                  <button type="button" disabled={action.busy} onClick={() => void action.run(async () => {
                    await api.check(api.POST("/v1/platform/abuse/reports/{reportId}/actions", { params: { reportId: r.id }, body: { action: c.action, note: c.note.trim() } }));
                    await queries.invalidateQueries({ queryKey: platformKeys.reports });
                    if (r.organizationId) await queries.invalidateQueries({ queryKey: platformOrganizationQuery(api, r.organizationId).queryKey });
                  })}>{t("platformConsole.apply")}</button>
                </>
              ) : null}
            </li>
          );
        })}
      </ul>
      <FailureText error={action.error ?? reports.error} />
    </section>
  );
}

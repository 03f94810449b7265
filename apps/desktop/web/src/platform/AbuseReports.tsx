// Abuse reports in the staff console: the open ones (or all), and an action
// with a note on one.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { FailureText, useAction } from "../ui/orgParts";
import { Button, Checkbox, Chip, Field, Select } from "../ui/kit";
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
    <section aria-label={t("platformConsole.reports")} className="org-section">
      <h2>{t("platformConsole.reports")}</h2>
      <Checkbox isSelected={only === "open"} onChange={(on) => setOnly(on ? "open" : "")}>{t("platformConsole.openOnly")}</Checkbox>
      {reports.data?.items.length === 0 ? <p>{t("platformConsole.noReports")}</p> : null}
      {reports.data?.items.length ? (
        <ul className="org-list">
          {reports.data.items.map((r) => {
            const c = choice[r.id] ?? { action: kReportActions[0], note: "" };
            return (
              <li key={r.id} data-report={r.id} data-state={r.state}>
                <div className="org-who">
                  <strong>{r.kind}</strong>
                  <bdi>{r.target}</bdi>
                  <span className="org-muted">{r.reason}</span>
                  <Chip tone={r.state === "open" ? "warning" : "neutral"}>{t(`platformConsole.reportStates.${r.state}`)}</Chip>
                </div>
                {r.state === "open" ? (
                  <div className="org-form" role="group" aria-label={r.target}>
                    <Select label={t("platformConsole.reportAction")} value={c.action} onChange={(a) => setChoice({ ...choice, [r.id]: { ...c, action: a } })}
                      options={kReportActions.map((a) => ({ key: a, text: t(`platformConsole.reportActions.${a}`) }))} />
                    <Field label={t("platformConsole.reportNote")} value={c.note} onChange={(note) => setChoice({ ...choice, [r.id]: { ...c, note } })} />
                    <Button isDisabled={action.busy} onPress={() => void action.run(async () => {
                      await api.check(api.POST("/v1/platform/abuse/reports/{reportId}/actions", { params: { reportId: r.id }, body: { action: c.action, note: c.note.trim() } }));
                      await queries.invalidateQueries({ queryKey: platformKeys.reports });
                      if (r.organizationId) await queries.invalidateQueries({ queryKey: platformOrganizationQuery(api, r.organizationId).queryKey });
                    })}>{t("platformConsole.apply")}</Button>
                  </div>
                ) : null}
              </li>
            );
          })}
        </ul>
      ) : null}
      <FailureText error={action.error ?? reports.error} />
    </section>
  );
}

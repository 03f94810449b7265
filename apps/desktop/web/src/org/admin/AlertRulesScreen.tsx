// Audit alert rules (`auditAlerts`): kind, threshold, window, cool-down and
// recipients; a rule can be edited, paused, resumed and deleted.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { joinList } from "../../format/format";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { Button, Chip, Field, Select } from "../../ui/kit";
import { checkRule, formOf, kCooldownMinutes, kRuleKinds, kThreshold, kWindowMinutes, type RuleForm } from "./alertRule";
import { SectionFailure } from "./SectionFailure";
import { alertRulesQuery } from "../../state/queries/audit";
import "../org.css";

const kBlank: RuleForm = { kind: "failed_sign_ins", threshold: "10", windowMinutes: "15", cooldownMinutes: "60", recipients: "" };

type Problem = { field: keyof RuleForm; key: string } | null;

// The rule's fields, for a new rule and for editing one.
function RuleFields({ form, problem, onChange }: { form: RuleForm; problem: Problem; onChange: (next: RuleForm) => void }) {
  const { t } = useTranslation();
  const field = (name: keyof RuleForm, label: string, help?: string) => (
    <Field label={label} value={form[name]} {...(help ? { help } : {})}
      onChange={(v) => onChange({ ...form, [name]: v })} />
  );
  return (
    <>
      <div className="org-form">
        <Select label={t("auditAlerts.kind")} value={form.kind} onChange={(kind) => onChange({ ...form, kind })}
          options={kRuleKinds.map((k) => ({ key: k, text: t(`auditAlerts.kinds.${k}`) }))} />
        {field("threshold", t("auditAlerts.threshold"), t("auditAlerts.range", { min: kThreshold.min, max: kThreshold.max }))}
        {field("windowMinutes", t("auditAlerts.window"), t("auditAlerts.range", { min: kWindowMinutes.min, max: kWindowMinutes.max }))}
        {field("cooldownMinutes", t("auditAlerts.cooldown"), t("auditAlerts.range", { min: kCooldownMinutes.min, max: kCooldownMinutes.max }))}
      </div>
      {field("recipients", t("auditAlerts.recipients"))}
      {problem ? <p role="alert" className="org-alert">{t(problem.key)}</p> : null}
    </>
  );
}

export function AlertRulesScreen() {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const params = { organizationId: org?.id ?? "" };
  const rules = useQuery(alertRulesQuery(api, org?.id));
  const [form, setForm] = useState<RuleForm>(kBlank);
  const [problem, setProblem] = useState<Problem>(null);
  const [editing, setEditing] = useState<{ id: string; form: RuleForm } | null>(null);
  const [editProblem, setEditProblem] = useState<Problem>(null);
  const action = useAction();
  const lang = i18n.language === "en" ? "en" : "ar";
  const call = (method: "POST" | "PATCH" | "DELETE", path: string, extra: Record<string, string>, body?: unknown) =>
    action.run(async () => {
      await api.check(api.request(method, `/v1/organizations/{organizationId}/audit/alert-rules${path}`, { params: { ...params, ...extra }, body }));
      await queries.invalidateQueries({ queryKey: alertRulesQuery(api, org?.id).queryKey });
    });
  return (
    <section className="screen org-screen" data-screen="auditAlerts">
      <h1>{t("routes.auditAlerts")}</h1>
      <SectionFailure area="audit" error={rules.error} />
      {rules.data?.items.length ? (
        <ul className="org-list org-section">
          {rules.data.items.map((r) => {
            const kind = t(`auditAlerts.kinds.${r.kind}`, { defaultValue: r.kind });
            return (
              <li key={r.id} data-testid={`rule-${r.kind}`}>
                {editing?.id === r.id ? (
                  <form aria-label={t("auditAlerts.editTitle")} className="org-row" onSubmit={(e) => {
                    e.preventDefault();
                    const checked = checkRule(editing.form);
                    if (!checked.ok) return setEditProblem(checked);
                    void call("PATCH", "/{ruleId}", { ruleId: r.id }, checked.body).then((ok) => ok && setEditing(null));
                  }}>
                    <RuleFields form={editing.form} problem={editProblem} onChange={(next) => { setEditing({ id: r.id, form: next }); setEditProblem(null); }} />
                    <div className="org-actions">
                      <Button type="submit" variant="primary" isDisabled={action.busy}>{t("auditAlerts.saveRule")}</Button>
                      <Button onPress={() => setEditing(null)}>{t("orgAdmin.cancel")}</Button>
                    </div>
                  </form>
                ) : null}
                <div className="org-who">
                  <strong>{kind}</strong>
                  {r.paused ? <Chip tone="warning">{t("auditAlerts.paused")}</Chip> : null}
                </div>
                <p className="org-muted">
                  {t("auditAlerts.summary", { threshold: r.threshold, window: r.windowMinutes, cooldown: r.cooldownMinutes })}
                  {" · "}
                  <bdi dir="ltr">{joinList(lang, r.recipients)}</bdi>
                </p>
                <div className="org-actions">
                  <Button size="sm" aria-label={t(r.paused ? "auditAlerts.resumeWho" : "auditAlerts.pauseWho", { kind })}
                    onPress={() => void call("PATCH", "/{ruleId}", { ruleId: r.id }, { paused: !r.paused })}>{t(r.paused ? "auditAlerts.resume" : "auditAlerts.pause")}</Button>
                  {editing?.id === r.id ? null : (
                    <Button size="sm" aria-label={t("auditAlerts.editWho", { kind })}
                      onPress={() => { setEditing({ id: r.id, form: formOf(r) }); setEditProblem(null); }}>{t("auditAlerts.edit")}</Button>
                  )}
                  <Button size="sm" variant="danger" aria-label={t("auditAlerts.deleteWho", { kind })}
                    onPress={() => void call("DELETE", "/{ruleId}", { ruleId: r.id })}>{t("auditAlerts.delete")}</Button>
                </div>
              </li>
            );
          })}
        </ul>
      ) : null}
      <form className="org-section" aria-label={t("auditAlerts.new")} onSubmit={(e) => {
        e.preventDefault();
        const checked = checkRule(form);
        if (!checked.ok) return setProblem(checked);
        void call("POST", "", {}, checked.body).then((ok) => ok && setForm(kBlank));
      }}>
        <h2>{t("auditAlerts.new")}</h2>
        <RuleFields form={form} problem={problem} onChange={(next) => { setForm(next); setProblem(null); }} />
        <div className="org-actions">
          <Button type="submit" variant="primary" isDisabled={action.busy}>{t("auditAlerts.create")}</Button>
        </div>
      </form>
      <FailureText error={action.error} />
    </section>
  );
}

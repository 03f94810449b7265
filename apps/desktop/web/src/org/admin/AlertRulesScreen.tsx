// Audit alert rules (`auditAlerts`): kind, threshold, window, cool-down and
// recipients; a rule can be edited, paused, resumed and deleted.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { checkRule, formOf, kCooldownMinutes, kRuleKinds, kThreshold, kWindowMinutes, type RuleForm } from "./alertRule";
import { SectionFailure } from "./SectionFailure";
import { alertRulesQuery } from "../../state/queries/audit";

const kBlank: RuleForm = { kind: "failed_sign_ins", threshold: "10", windowMinutes: "15", cooldownMinutes: "60", recipients: "" };

type Problem = { field: keyof RuleForm; key: string } | null;

// The rule's fields, for a new rule and for editing one.
function RuleFields({ form, problem, onChange }: { form: RuleForm; problem: Problem; onChange: (next: RuleForm) => void }) {
  const { t } = useTranslation();
  const field = (name: keyof RuleForm, label: string, hint?: string) => (
    <label>
      {label}{" "}
      <input aria-label={label} aria-invalid={problem?.field === name} value={form[name]} onChange={(e) => onChange({ ...form, [name]: e.target.value })} />
      {hint ? <small>{hint}</small> : null}
    </label>
  );
  return (
    <>
      <label>
        {t("auditAlerts.kind")}{" "}
        <select aria-label={t("auditAlerts.kind")} value={form.kind} onChange={(e) => onChange({ ...form, kind: e.target.value })}>
          {kRuleKinds.map((k) => <option key={k} value={k}>{t(`auditAlerts.kinds.${k}`)}</option>)}
        </select>
      </label>
      {field("threshold", t("auditAlerts.threshold"), t("auditAlerts.range", { min: kThreshold.min, max: kThreshold.max }))}
      {field("windowMinutes", t("auditAlerts.window"), t("auditAlerts.range", { min: kWindowMinutes.min, max: kWindowMinutes.max }))}
      {field("cooldownMinutes", t("auditAlerts.cooldown"), t("auditAlerts.range", { min: kCooldownMinutes.min, max: kCooldownMinutes.max }))}
      {field("recipients", t("auditAlerts.recipients"))}
      {problem ? <p role="alert">{t(problem.key)}</p> : null}
    </>
  );
}

export function AlertRulesScreen() {
  const { t } = useTranslation();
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
  const call = (method: "POST" | "PATCH" | "DELETE", path: string, extra: Record<string, string>, body?: unknown) =>
    action.run(async () => {
      await api.check(api.request(method, `/v1/organizations/{organizationId}/audit/alert-rules${path}`, { params: { ...params, ...extra }, body }));
      await queries.invalidateQueries({ queryKey: alertRulesQuery(api, org?.id).queryKey });
    });
  return (
    <section className="screen" data-screen="auditAlerts">
      <h1>{t("routes.auditAlerts")}</h1>
      <SectionFailure area="audit" error={rules.error} />
      <ul>
        {rules.data?.items.map((r) => (
          <li key={r.id} data-testid={`rule-${r.kind}`}>
            {editing?.id === r.id ? (
              <form aria-label={t("auditAlerts.editTitle")} onSubmit={(e) => {
                e.preventDefault();
                const checked = checkRule(editing.form);
                if (!checked.ok) return setEditProblem(checked);
                void call("PATCH", "/{ruleId}", { ruleId: r.id }, checked.body).then((ok) => ok && setEditing(null));
              }}>
                <RuleFields form={editing.form} problem={editProblem} onChange={(next) => { setEditing({ id: r.id, form: next }); setEditProblem(null); }} />
                <button type="submit" disabled={action.busy}>{t("auditAlerts.saveRule")}</button>
                <button type="button" onClick={() => setEditing(null)}>{t("orgAdmin.cancel")}</button>
              </form>
            ) : null}
            {t(`auditAlerts.kinds.${r.kind}`)} · {t("auditAlerts.summary", { threshold: r.threshold, window: r.windowMinutes, cooldown: r.cooldownMinutes })} · {r.recipients.join(", ")}{" "}
            {r.paused ? <span className="chip">{t("auditAlerts.paused")}</span> : null}
            <button type="button" onClick={() => void call("PATCH", "/{ruleId}", { ruleId: r.id }, { paused: !r.paused })}>{t(r.paused ? "auditAlerts.resume" : "auditAlerts.pause")}</button>
            {editing?.id === r.id ? null : (
              <button type="button" onClick={() => { setEditing({ id: r.id, form: formOf(r) }); setEditProblem(null); }}>{t("auditAlerts.edit")}</button>
            )}
            <button type="button" onClick={() => void call("DELETE", "/{ruleId}", { ruleId: r.id })}>{t("auditAlerts.delete")}</button>
          </li>
        ))}
      </ul>
      <form onSubmit={(e) => {
        e.preventDefault();
        const checked = checkRule(form);
        if (!checked.ok) return setProblem(checked);
        void call("POST", "", {}, checked.body).then((ok) => ok && setForm(kBlank));
      }}>
        <h2>{t("auditAlerts.new")}</h2>
        <RuleFields form={form} problem={problem} onChange={(next) => { setForm(next); setProblem(null); }} />
        <button type="submit" disabled={action.busy}>{t("auditAlerts.create")}</button>
      </form>
      <FailureText error={action.error} />
    </section>
  );
}

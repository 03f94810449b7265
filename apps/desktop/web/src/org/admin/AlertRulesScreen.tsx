// Audit alert rules (`auditAlerts`): kind, threshold, window, cool-down and
// recipients; a rule can be paused, resumed and deleted.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../app/context";
import { FailureText, useAction, useCurrentOrganization } from "../ui";
import { checkRule, kCooldownMinutes, kRuleKinds, kThreshold, kWindowMinutes, type RuleBody, type RuleForm } from "./alertRule";
import { SectionFailure } from "./SectionFailure";

interface Rule extends RuleBody { id: string; paused: boolean }

const kBlank: RuleForm = { kind: "failed_sign_ins", threshold: "10", windowMinutes: "15", cooldownMinutes: "60", recipients: "" };

export function AlertRulesScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const params = { organizationId: org?.id ?? "" };
  const key = ["orgAudit", org?.id, "rules"];
  const rules = useQuery({
    queryKey: key,
    enabled: !!org,
    queryFn: ({ signal }) => api.check(api.GET<{ items: Rule[] }>("/v1/organizations/{organizationId}/audit/alert-rules", { params, signal })),
  });
  const [form, setForm] = useState<RuleForm>(kBlank);
  const [problem, setProblem] = useState<{ field: keyof RuleForm; key: string } | null>(null);
  const action = useAction();
  const call = (method: "POST" | "PATCH" | "DELETE", path: string, extra: Record<string, string>, body?: unknown) =>
    action.run(async () => {
      await api.check(api.request(method, `/v1/organizations/{organizationId}/audit/alert-rules${path}`, { params: { ...params, ...extra }, body }));
      await queries.invalidateQueries({ queryKey: key });
    });
  const field = (name: keyof RuleForm, label: string, hint?: string) => (
    <label>
      {label}{" "}
      <input aria-label={label} aria-invalid={problem?.field === name} value={form[name]} onChange={(e) => { setForm({ ...form, [name]: e.target.value }); setProblem(null); }} />
      {hint ? <small>{hint}</small> : null}
    </label>
  );
  return (
    <section className="screen" data-screen="auditAlerts">
      <h1>{t("routes.auditAlerts")}</h1>
      <SectionFailure area="audit" error={rules.error} />
      <ul>
        {rules.data?.items.map((r) => (
          <li key={r.id} data-testid={`rule-${r.kind}`}>
            {t(`auditAlerts.kinds.${r.kind}`)} · {t("auditAlerts.summary", { threshold: r.threshold, window: r.windowMinutes, cooldown: r.cooldownMinutes })} · {r.recipients.join(", ")}{" "}
            {r.paused ? <span className="chip">{t("auditAlerts.paused")}</span> : null}
            <button type="button" onClick={() => void call("PATCH", "/{ruleId}", { ruleId: r.id }, { paused: !r.paused })}>{t(r.paused ? "auditAlerts.resume" : "auditAlerts.pause")}</button>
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
        <label>
          {t("auditAlerts.kind")}{" "}
          <select aria-label={t("auditAlerts.kind")} value={form.kind} onChange={(e) => setForm({ ...form, kind: e.target.value })}>
            {kRuleKinds.map((k) => <option key={k} value={k}>{t(`auditAlerts.kinds.${k}`)}</option>)}
          </select>
        </label>
        {field("threshold", t("auditAlerts.threshold"), t("auditAlerts.range", { min: kThreshold.min, max: kThreshold.max }))}
        {field("windowMinutes", t("auditAlerts.window"), t("auditAlerts.range", { min: kWindowMinutes.min, max: kWindowMinutes.max }))}
        {field("cooldownMinutes", t("auditAlerts.cooldown"), t("auditAlerts.range", { min: kCooldownMinutes.min, max: kCooldownMinutes.max }))}
        {field("recipients", t("auditAlerts.recipients"))}
        {problem ? <p role="alert">{t(problem.key)}</p> : null}
        <button type="submit" disabled={action.busy}>{t("auditAlerts.create")}</button>
      </form>
      <FailureText error={action.error} />
    </section>
  );
}

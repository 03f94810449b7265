// One organization in the staff console: plan, subscription, grant, feature
// overrides, suspension, usage and history, with the forms that change them.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { makeDateFormatter } from "../format/format";
import { FailureText, useAction } from "../ui/orgParts";
import { useDatePreferences } from "../ui/desktopParts";
import { useHalfTyped } from "../ui/halfTyped";
import { Button, DateTimeField, Field, Select } from "../ui/kit";
import { platformOrganizationQuery, type PlatformOrganization } from "../state/queries/platform";
import { usageLine } from "./usageLine";
import { checkOverride, checkReason, futureEnd, kGrantPlans, overrideValue } from "./consoleRules";

export function OrganizationPanel({ id }: { id: string }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language === "en" ? "en" : "ar";
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useQuery(platformOrganizationQuery(api, id));
  const action = useAction();
  const [problem, setProblem] = useState<string | undefined>();
  const [grant, setGrant] = useState({ planId: "business", endsAt: "", reason: "" });
  const [override, setOverride] = useState({ key: "", value: "", endsAt: "" });
  const [reason, setReason] = useState("");
  // A half-typed end is refused: the field's value is then none or the last whole one.
  const half = useHalfTyped<"grant" | "override">();
  const endOf = (key: "grant" | "override", typed: string) => (half.has(key) ? { problem: "platformConsole.endIncomplete" } : futureEnd(typed, Date.now()));
  const dates = makeDateFormatter(lang);
  const datePrefs = useDatePreferences();

  // Runs one change; its answer is the organization as it now stands.
  const change = (method: "PUT" | "POST", path: string, params: Record<string, string>, body: unknown = {}) =>
    action.run(async () => {
      const next = await api.check(api[method]<PlatformOrganization>(path, { params: { organizationId: id, ...params }, body }));
      queries.setQueryData(platformOrganizationQuery(api, id).queryKey, next);
    });
  const withProblem = (p: string | undefined, run: () => void) => {
    setProblem(p);
    if (!p) run();
  };

  const o = org.data;
  if (!o) return <FailureText error={org.error} />;
  return (
    <section aria-label={o.name} data-organization={o.id} className="org-section">
      <h2><bdi>{o.name}</bdi></h2>
      <dl className="org-dl">
        <dt>{t("platformConsole.plan")}</dt><dd data-field="plan">{o.planId}</dd>
        <dt>{t("platformConsole.effectivePlan")}</dt><dd data-field="effectivePlan">{o.effectivePlanId}</dd>
        <dt>{t("platformConsole.subscription")}</dt>
        <dd>{o.subscription ? `${o.subscription.status}${o.subscription.renewsAt ? ` · ${dates.date(Date.parse(o.subscription.renewsAt))}` : ""}` : "—"}</dd>
        <dt>{t("platformConsole.usage")}</dt><dd data-field="usage">{usageLine(t, lang, { members: o.usage.members, drives: o.usage.drives, bytes: o.usage.storageBytes ?? 0 })}</dd>
        <dt>{t("platformConsole.state")}</dt>
        <dd data-field="suspended">{o.suspended ? t("platformConsole.suspendedBecause", { reason: o.suspendReason ?? "" }) : t("platformConsole.active")}</dd>
      </dl>

      <section aria-label={t("platformConsole.grant")} className="org-row">
        <h3>{t("platformConsole.grant")}</h3>
        {o.grant ? (
          <div className="org-actions" data-field="grant">
            <span>{t("platformConsole.grantLine", { plan: o.grant.planId, until: dates.dateTime(Date.parse(o.grant.endsAt)), reason: o.grant.reason })}</span>
            <Button size="sm" onPress={() => void change("POST", "/v1/platform/organizations/{organizationId}/grant/end", {})}>{t("platformConsole.endNow")}</Button>
          </div>
        ) : <p>{t("platformConsole.noGrant")}</p>}
        <div className="org-form">
          <div className="org-narrow">
            <Select label={t("platformConsole.grantPlan")} value={grant.planId} onChange={(planId) => setGrant({ ...grant, planId })}
              options={kGrantPlans.map((p) => ({ key: p, text: p }))} />
          </div>
          <DateTimeField label={t("platformConsole.grantEnds")} value={grant.endsAt || null} onChange={(endsAt) => setGrant({ ...grant, endsAt: endsAt ?? "" })}
            onIncompleteChange={half.hear("grant")} preferences={datePrefs} />
          <Field label={t("platformConsole.grantReason")} value={grant.reason} onChange={(r) => setGrant({ ...grant, reason: r })} />
          <Button isDisabled={action.busy} onPress={() => {
            const end = endOf("grant", grant.endsAt);
            withProblem("problem" in end ? end.problem : checkReason(grant.reason), () => {
              if ("endsAt" in end) void change("PUT", "/v1/platform/organizations/{organizationId}/grant", {}, { planId: grant.planId, endsAt: end.endsAt, reason: grant.reason.trim() });
            });
          }}>{t("platformConsole.setGrant")}</Button>
        </div>
      </section>

      <section aria-label={t("platformConsole.overrides")} className="org-row">
        <h3>{t("platformConsole.overrides")}</h3>
        {o.overrides.length ? (
          <ul className="org-sublist">
            {o.overrides.map((v) => (
              <li key={v.key} data-override={v.key}>
                <span><bdi dir="ltr">{v.key} = {JSON.stringify(v.value)}</bdi> · {t("platformConsole.until", { until: dates.dateTime(Date.parse(v.endsAt)) })}</span>
                <Button size="sm" aria-label={t("platformConsole.endOverride", { key: v.key })}
                  onPress={() => void change("POST", "/v1/platform/organizations/{organizationId}/overrides/{overrideKey}/end", { overrideKey: v.key })}>
                  {t("platformConsole.endNow")}
                </Button>
              </li>
            ))}
          </ul>
        ) : null}
        <div className="org-form">
          <Field label={t("platformConsole.overrideKey")} value={override.key} onChange={(key) => setOverride({ ...override, key })} />
          <Field label={t("platformConsole.overrideValue")} value={override.value} onChange={(value) => setOverride({ ...override, value })} />
          <DateTimeField label={t("platformConsole.overrideEnds")} value={override.endsAt || null} onChange={(endsAt) => setOverride({ ...override, endsAt: endsAt ?? "" })}
            onIncompleteChange={half.hear("override")} preferences={datePrefs} />
          <Button isDisabled={action.busy} onPress={() => {
            const end = endOf("override", override.endsAt);
            withProblem(checkOverride(override.key, override.value) ?? ("problem" in end ? end.problem : undefined), () => {
              if ("endsAt" in end)
                void change("PUT", "/v1/platform/organizations/{organizationId}/overrides/{overrideKey}", { overrideKey: override.key.trim() },
                  { value: overrideValue(override.value), endsAt: end.endsAt });
            });
          }}>{t("platformConsole.setOverride")}</Button>
        </div>
      </section>

      <section aria-label={t("platformConsole.suspension")} className="org-row">
        <h3>{t("platformConsole.suspension")}</h3>
        {o.suspended ? (
          <div className="org-actions">
            <Button isDisabled={action.busy} onPress={() => void change("POST", "/v1/platform/organizations/{organizationId}/unsuspend", {})}>{t("platformConsole.lift")}</Button>
          </div>
        ) : (
          <div className="org-form">
            <Field label={t("platformConsole.suspendReason")} value={reason} onChange={setReason} />
            <Button variant="danger" isDisabled={action.busy} onPress={() => withProblem(checkReason(reason), () => {
              void change("POST", "/v1/platform/organizations/{organizationId}/suspend", {}, { reason: reason.trim() }).then((ok) => ok && setReason(""));
            })}>{t("platformConsole.suspend")}</Button>
          </div>
        )}
      </section>
      {problem ? <p role="alert" className="org-alert">{t(problem)}</p> : null}
      <FailureText error={action.error} />

      <section aria-label={t("platformConsole.history")} className="org-row">
        <h3>{t("platformConsole.history")}</h3>
        <ol className="org-sublist">
          {[...o.history].reverse().map((h, i) => (
            <li key={`${h.at}-${i}`}>{dates.dateTime(Date.parse(h.at))} · {t(`platformConsole.actions.${h.action}`, { defaultValue: h.action })} · <bdi dir="ltr">{h.by}</bdi></li>
          ))}
        </ol>
      </section>
    </section>
  );
}

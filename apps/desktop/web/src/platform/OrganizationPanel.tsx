// One organization in the staff console: plan, subscription, grant, feature
// overrides, suspension, usage and history, with the forms that change them.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { formatBytes, formatNumber, makeDateFormatter } from "../format/format";
import { FailureText, useAction } from "../ui/orgParts";
import { platformOrganizationQuery, type PlatformOrganization } from "../state/queries/platform";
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
  const dates = makeDateFormatter(lang);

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
    <section aria-label={o.name} data-organization={o.id}>
      <h2>{o.name}</h2>
      <dl>
        <dt>{t("platformConsole.plan")}</dt><dd data-field="plan">{o.planId}</dd>
        <dt>{t("platformConsole.effectivePlan")}</dt><dd data-field="effectivePlan">{o.effectivePlanId}</dd>
        <dt>{t("platformConsole.subscription")}</dt>
        <dd>{o.subscription ? `${o.subscription.status}${o.subscription.renewsAt ? ` · ${dates.date(Date.parse(o.subscription.renewsAt))}` : ""}` : "—"}</dd>
        <dt>{t("platformConsole.usage")}</dt><dd data-field="usage">{t("platformConsole.usageLine", { members: formatNumber(lang, o.usage.members), drives: formatNumber(lang, o.usage.drives), bytes: formatBytes(lang, o.usage.storageBytes ?? 0) })}</dd>
        <dt>{t("platformConsole.state")}</dt>
        <dd data-field="suspended">{o.suspended ? t("platformConsole.suspendedBecause", { reason: o.suspendReason ?? "" }) : t("platformConsole.active")}</dd>
      </dl>

      <section aria-label={t("platformConsole.grant")}>
        <h3>{t("platformConsole.grant")}</h3>
        {o.grant ? (
          <p data-field="grant">
            {t("platformConsole.grantLine", { plan: o.grant.planId, until: dates.dateTime(Date.parse(o.grant.endsAt)), reason: o.grant.reason })}{" "}
            <button type="button" onClick={() => void change("POST", "/v1/platform/organizations/{organizationId}/grant/end", {})}>{t("platformConsole.endNow")}</button>
          </p>
        ) : <p>{t("platformConsole.noGrant")}</p>}
        <select aria-label={t("platformConsole.grantPlan")} value={grant.planId} onChange={(e) => setGrant({ ...grant, planId: e.target.value })}>
          {kGrantPlans.map((p) => <option key={p} value={p}>{p}</option>)}
        </select>
        <input type="datetime-local" aria-label={t("platformConsole.grantEnds")} value={grant.endsAt} onChange={(e) => setGrant({ ...grant, endsAt: e.target.value })} />
        <input aria-label={t("platformConsole.grantReason")} value={grant.reason} onChange={(e) => setGrant({ ...grant, reason: e.target.value })} />
        <button type="button" disabled={action.busy} onClick={() => {
          const end = futureEnd(grant.endsAt, Date.now());
          withProblem("problem" in end ? end.problem : checkReason(grant.reason), () => {
            if ("endsAt" in end) void change("PUT", "/v1/platform/organizations/{organizationId}/grant", {}, { planId: grant.planId, endsAt: end.endsAt, reason: grant.reason.trim() });
          });
        }}>{t("platformConsole.setGrant")}</button>
      </section>

      <section aria-label={t("platformConsole.overrides")}>
        <h3>{t("platformConsole.overrides")}</h3>
        <ul>
          {o.overrides.map((v) => (
            <li key={v.key} data-override={v.key}>
              {v.key} = {JSON.stringify(v.value)} · {t("platformConsole.until", { until: dates.dateTime(Date.parse(v.endsAt)) })}{" "}
              <button type="button" onClick={() => void change("POST", "/v1/platform/organizations/{organizationId}/overrides/{overrideKey}/end", { overrideKey: v.key })}>
                {t("platformConsole.endNow")}
              </button>
            </li>
          ))}
        </ul>
        <input aria-label={t("platformConsole.overrideKey")} dir="ltr" value={override.key} onChange={(e) => setOverride({ ...override, key: e.target.value })} />
        <input aria-label={t("platformConsole.overrideValue")} dir="ltr" value={override.value} onChange={(e) => setOverride({ ...override, value: e.target.value })} />
        <input type="datetime-local" aria-label={t("platformConsole.overrideEnds")} value={override.endsAt} onChange={(e) => setOverride({ ...override, endsAt: e.target.value })} />
        <button type="button" disabled={action.busy} onClick={() => {
          const end = futureEnd(override.endsAt, Date.now());
          withProblem(checkOverride(override.key, override.value) ?? ("problem" in end ? end.problem : undefined), () => {
            if ("endsAt" in end)
              void change("PUT", "/v1/platform/organizations/{organizationId}/overrides/{overrideKey}", { overrideKey: override.key.trim() },
                { value: overrideValue(override.value), endsAt: end.endsAt });
          });
        }}>{t("platformConsole.setOverride")}</button>
      </section>

      <section aria-label={t("platformConsole.suspension")}>
        <h3>{t("platformConsole.suspension")}</h3>
        {o.suspended ? (
          <button type="button" disabled={action.busy} onClick={() => void change("POST", "/v1/platform/organizations/{organizationId}/unsuspend", {})}>{t("platformConsole.lift")}</button>
        ) : (
          <>
            <input aria-label={t("platformConsole.suspendReason")} value={reason} onChange={(e) => setReason(e.target.value)} />
            <button type="button" disabled={action.busy} onClick={() => withProblem(checkReason(reason), () => {
              void change("POST", "/v1/platform/organizations/{organizationId}/suspend", {}, { reason: reason.trim() }).then((ok) => ok && setReason(""));
            })}>{t("platformConsole.suspend")}</button>
          </>
        )}
      </section>
      {problem ? <p role="alert">{t(problem)}</p> : null}
      <FailureText error={action.error} />

      <section aria-label={t("platformConsole.history")}>
        <h3>{t("platformConsole.history")}</h3>
        <ol>
          {[...o.history].reverse().map((h, i) => (
            <li key={`${h.at}-${i}`}>{dates.dateTime(Date.parse(h.at))} · {t(`platformConsole.actions.${h.action}`, { defaultValue: h.action })} · {h.by}</li>
          ))}
        </ol>
      </section>
    </section>
  );
}

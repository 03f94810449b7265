// Feature rollouts in the staff console: create, set the percentage, pause,
// resume, archive, and include or remove one organization.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { FailureText, useAction } from "../ui/orgParts";
import { kKeyPattern, parsePercent } from "./consoleRules";
import { platformRolloutsQuery } from "../state/queries/platform";


export function Rollouts({ organizationId }: { organizationId: string | null }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const list = useQuery(platformRolloutsQuery(api));
  const action = useAction();
  const [problem, setProblem] = useState<string | undefined>();
  const [draft, setDraft] = useState({ key: "", name: "", percent: "0" });
  const [percents, setPercents] = useState<Record<string, string>>({});

  const run = (method: "POST" | "PUT", path: string, params: Record<string, string>, body: unknown = {}) =>
    action.run(async () => {
      await api.check(api[method](path, { params, body }));
      await queries.invalidateQueries({ queryKey: platformRolloutsQuery(api).queryKey });
    });

  const create = () => {
    const percent = parsePercent(draft.percent);
    const p = !kKeyPattern.test(draft.key.trim()) ? "platformConsole.keyInvalid" : percent === null ? "platformConsole.percentInvalid" : undefined;
    setProblem(p);
    if (!p) void run("POST", "/v1/platform/rollouts", {}, { key: draft.key.trim(), name: draft.name.trim(), percent }).then((ok) => ok && setDraft({ key: "", name: "", percent: "0" }));
  };

  return (
    <section aria-label={t("platformConsole.rollouts")}>
      <h2>{t("platformConsole.rollouts")}</h2>
      <ul>
        {(list.data?.items ?? []).map((r) => {
          const params = { rolloutId: r.id };
          const archived = r.state === "archived";
          const included = organizationId !== null && r.organizations.includes(organizationId);
          return (
            <li key={r.id} data-rollout={r.key} data-state={r.state}>
              <strong>{r.name}</strong> ({r.key}) · {t(`platformConsole.rolloutStates.${r.state}`)} · {t("platformConsole.percentLine", { percent: String(r.percent) })}
              {archived ? null : (
                <>
                  <input aria-label={t("platformConsole.percentOf", { name: r.name })} inputMode="numeric" value={percents[r.id] ?? String(r.percent)}
                    onChange={(e) => setPercents({ ...percents, [r.id]: e.target.value })} />
                  <button type="button" disabled={action.busy} onClick={() => {
                    const percent = parsePercent(percents[r.id] ?? String(r.percent));
                    setProblem(percent === null ? "platformConsole.percentInvalid" : undefined);
                    if (percent !== null) void run("PUT", "/v1/platform/rollouts/{rolloutId}/percent", params, { percent });
                  }}>{t("platformConsole.setPercent")}</button>
                  {r.state === "active"
                    ? <button type="button" disabled={action.busy} onClick={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/pause", params)}>{t("platformConsole.pause")}</button>
                    : <button type="button" disabled={action.busy} onClick={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/resume", params)}>{t("platformConsole.resume")}</button>}
                  <button type="button" disabled={action.busy} onClick={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/archive", params)}>{t("platformConsole.archive")}</button>
                  {organizationId ? (
                    included
                      ? <button type="button" disabled={action.busy} onClick={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}/remove", { ...params, organizationId })}>{t("platformConsole.exclude")}</button>
                      : <button type="button" disabled={action.busy} onClick={() => void run("PUT", "/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}", { ...params, organizationId })}>{t("platformConsole.include")}</button>
                  ) : null}
                </>
              )}
            </li>
          );
        })}
      </ul>
      <form aria-label={t("platformConsole.newRollout")} onSubmit={(e) => { e.preventDefault(); create(); }}>
        <input aria-label={t("platformConsole.rolloutKey")} dir="ltr" value={draft.key} onChange={(e) => setDraft({ ...draft, key: e.target.value })} />
        <input aria-label={t("platformConsole.rolloutName")} value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
        <input aria-label={t("platformConsole.rolloutPercent")} inputMode="numeric" value={draft.percent} onChange={(e) => setDraft({ ...draft, percent: e.target.value })} />
        <button type="submit" disabled={action.busy}>{t("platformConsole.createRollout")}</button>
      </form>
      {problem ? <p role="alert">{t(problem)}</p> : null}
      <FailureText error={action.error ?? list.error} />
    </section>
  );
}

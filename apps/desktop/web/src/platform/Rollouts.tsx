// Feature rollouts in the staff console: create, set the percentage, pause,
// resume, archive, and include or remove one organization.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { FailureText, useAction } from "../ui/orgParts";
import { Button, Chip, Field, NumberField } from "../ui/kit";
import { numberText } from "../format/format";
import { kKeyPattern, parsePercent } from "./consoleRules";
import { platformRolloutsQuery } from "../state/queries/platform";

const kPlainNumber: Intl.NumberFormatOptions = { useGrouping: false };


export function Rollouts({ organizationId }: { organizationId: string | null }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const list = useQuery(platformRolloutsQuery(api));
  const action = useAction();
  const [problem, setProblem] = useState<string | undefined>();
  const [draft, setDraft] = useState({ key: "", name: "", percent: 0 });
  const [percents, setPercents] = useState<Record<string, number>>({});

  const run = (method: "POST" | "PUT", path: string, params: Record<string, string>, body: unknown = {}) =>
    action.run(async () => {
      await api.check(api[method](path, { params, body }));
      await queries.invalidateQueries({ queryKey: platformRolloutsQuery(api).queryKey });
    });

  const create = () => {
    const percent = parsePercent(numberText(draft.percent));
    const p = !kKeyPattern.test(draft.key.trim()) ? "platformConsole.keyInvalid" : percent === null ? "platformConsole.percentInvalid" : undefined;
    setProblem(p);
    if (!p) void run("POST", "/v1/platform/rollouts", {}, { key: draft.key.trim(), name: draft.name.trim(), percent }).then((ok) => ok && setDraft({ key: "", name: "", percent: 0 }));
  };

  return (
    <section aria-label={t("platformConsole.rollouts")} className="org-section">
      <h2>{t("platformConsole.rollouts")}</h2>
      {list.data?.items.length ? (
        <ul className="org-list">
          {list.data.items.map((r) => {
            const params = { rolloutId: r.id };
            const archived = r.state === "archived";
            const included = organizationId !== null && r.organizations.includes(organizationId);
            return (
              <li key={r.id} data-rollout={r.key} data-state={r.state}>
                <div className="org-who">
                  <strong><bdi>{r.name}</bdi></strong>
                  <bdi className="org-muted" dir="ltr">{r.key}</bdi>
                  <Chip tone={r.state === "active" ? "success" : r.state === "paused" ? "warning" : "neutral"}>{t(`platformConsole.rolloutStates.${r.state}`)}</Chip>
                  <span>{t("platformConsole.percentLine", { percent: r.percent })}</span>
                </div>
                {archived ? null : (
                  <div className="org-form" role="group" aria-label={r.name}>
                    <div className="org-narrow">
                      <NumberField label={t("platformConsole.percentOf", { name: r.name })} minValue={0} formatOptions={kPlainNumber} value={percents[r.id] ?? r.percent}
                        onChange={(v) => setPercents({ ...percents, [r.id]: v })} />
                    </div>
                    <Button isDisabled={action.busy} onPress={() => {
                      const percent = parsePercent(numberText(percents[r.id] ?? r.percent));
                      setProblem(percent === null ? "platformConsole.percentInvalid" : undefined);
                      if (percent !== null) void run("PUT", "/v1/platform/rollouts/{rolloutId}/percent", params, { percent });
                    }}>{t("platformConsole.setPercent")}</Button>
                    {r.state === "active"
                      ? <Button isDisabled={action.busy} onPress={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/pause", params)}>{t("platformConsole.pause")}</Button>
                      : <Button isDisabled={action.busy} onPress={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/resume", params)}>{t("platformConsole.resume")}</Button>}
                    <Button variant="danger" isDisabled={action.busy} onPress={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/archive", params)}>{t("platformConsole.archive")}</Button>
                    {organizationId ? (
                      included
                        ? <Button isDisabled={action.busy} onPress={() => void run("POST", "/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}/remove", { ...params, organizationId })}>{t("platformConsole.exclude")}</Button>
                        : <Button isDisabled={action.busy} onPress={() => void run("PUT", "/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}", { ...params, organizationId })}>{t("platformConsole.include")}</Button>
                    ) : null}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      ) : null}
      <form aria-label={t("platformConsole.newRollout")} className="org-form" onSubmit={(e) => { e.preventDefault(); create(); }}>
        <Field label={t("platformConsole.rolloutKey")} value={draft.key} onChange={(key) => setDraft({ ...draft, key })} />
        <Field label={t("platformConsole.rolloutName")} value={draft.name} onChange={(name) => setDraft({ ...draft, name })} />
        <div className="org-narrow">
          <NumberField label={t("platformConsole.rolloutPercent")} minValue={0} formatOptions={kPlainNumber} value={draft.percent} onChange={(percent) => setDraft({ ...draft, percent })} />
        </div>
        <Button type="submit" variant="primary" isDisabled={action.busy}>{t("platformConsole.createRollout")}</Button>
      </form>
      {problem ? <p role="alert" className="org-alert">{t(problem)}</p> : null}
      <FailureText error={action.error ?? list.error} />
    </section>
  );
}

// File types (`fileTypes`): which file families and extensions may be
// stored, for the whole organization or per drive, and a report of the
// files already stored that break the policy.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { addExtensions, kFamilies, policyBody, policyProblem, type Policy, type PolicyMode } from "./filePolicy";
import { SectionFailure } from "./SectionFailure";
import { CloseIcon } from "../../ui/icons";
import { filePolicyQuery } from "../../state/queries/orgAdmin";
import { teamDrivesQuery } from "../../state/queries/teamDrives";

interface Broken { name: string; driveName: string; namespaceId: string }

export function FileTypesScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const params = { organizationId: org?.id ?? "" };
  const key = filePolicyQuery(api, org?.id).queryKey;
  const policy = useQuery(filePolicyQuery(api, org?.id));
  const drives = useQuery(teamDrivesQuery(api, org?.id));
  const [scope, setScope] = useState("");
  const report = useAction();
  const [broken, setBroken] = useState<Broken[] | null>(null);
  const stored = policy.data;
  const current = stored ? (scope === "" ? stored : stored.drives[scope] ?? null) : null;
  return (
    <section className="screen" data-screen="fileTypes">
      <h1>{t("routes.fileTypes")}</h1>
      <SectionFailure area="policy" error={policy.error} />
      {stored ? (
        <>
          <label>
            {t("fileTypes.scope")}{" "}
            <select aria-label={t("fileTypes.scope")} value={scope} onChange={(e) => setScope(e.target.value)}>
              <option value="">{t("fileTypes.wholeOrganization")}</option>
              {drives.data?.items.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
            </select>
          </label>
          <PolicyForm key={scope || "organization"} initial={current} drive={scope}
            save={(p) => api.check(scope === ""
              ? api.PUT("/v1/organizations/{organizationId}/file-policy", { params, body: policyBody(p) })
              : api.PUT("/v1/organizations/{organizationId}/file-policy/drives/{namespaceId}", { params: { ...params, namespaceId: scope }, body: policyBody(p) }))
              .then(() => queries.invalidateQueries({ queryKey: key }))}
            clear={scope === "" || !stored.drives[scope] ? null : () => api.check(api.DELETE("/v1/organizations/{organizationId}/file-policy/drives/{namespaceId}", { params: { ...params, namespaceId: scope } }))
              .then(() => queries.invalidateQueries({ queryKey: key }))} />
        </>
      ) : null}
      <section aria-label={t("fileTypes.report")}>
        <h2>{t("fileTypes.report")}</h2>
        <button type="button" disabled={report.busy || !org} onClick={() => void report.run(async () => {
          const answer = await api.check(api.POST<{ items: Broken[] }>("/v1/organizations/{organizationId}/file-policy/report", { params, body: {} }));
          setBroken(answer.items);
        })}>{t("fileTypes.runReport")}</button>
        <SectionFailure area="policy" error={report.error} />
        {broken && broken.length === 0 ? <p role="status">{t("fileTypes.reportClean")}</p> : null}
        <ul>{broken?.map((b) => <li key={`${b.namespaceId}/${b.name}`} data-testid="broken-file">{b.name} · {b.driveName}</li>)}</ul>
      </section>
    </section>
  );
}

function PolicyForm({ initial, drive, save, clear }: {
  initial: Policy | null; drive: string; save: (p: Policy) => Promise<unknown>; clear: (() => Promise<unknown>) | null;
}) {
  const { t } = useTranslation();
  const action = useAction();
  const [policy, setPolicy] = useState<Policy>(initial ?? { mode: "all", families: [], extensions: [] });
  const [text, setText] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const problem = policyProblem(policy);
  const toggle = (family: string) => setPolicy({
    ...policy, families: policy.families.includes(family) ? policy.families.filter((f) => f !== family) : [...policy.families, family],
  });
  return (
    <div data-testid="policy-form">
      {drive !== "" && !initial ? <p>{t("fileTypes.inherits")}</p> : null}
      <fieldset>
        <legend>{t("fileTypes.mode")}</legend>
        {(["all", "allow", "block"] as PolicyMode[]).map((m) => (
          <label key={m}><input type="radio" name="mode" checked={policy.mode === m} onChange={() => setPolicy({ ...policy, mode: m })} /> {t(`fileTypes.modes.${m}`)}</label>
        ))}
      </fieldset>
      {policy.mode !== "all" ? (
        <>
          <fieldset>
            <legend>{t("fileTypes.families")}</legend>
            {kFamilies.map((f) => (
              <label key={f}><input type="checkbox" checked={policy.families.includes(f)} onChange={() => toggle(f)} /> {t(`policy.familiesLower.${f}`)}</label>
            ))}
          </fieldset>
          <ul>
            {policy.extensions.map((e) => (
              <li key={e}>.{e} <button type="button" aria-label={t("fileTypes.removeExtension", { ext: e })}
                onClick={() => setPolicy({ ...policy, extensions: policy.extensions.filter((x) => x !== e) })}><CloseIcon /></button></li>
            ))}
          </ul>
          <form onSubmit={(ev) => {
            ev.preventDefault();
            const added = addExtensions(policy.extensions, text);
            setPolicy({ ...policy, extensions: added.extensions });
            setText("");
            setNote(added.invalid.length ? t("fileTypes.invalidExtensions", { list: added.invalid.join(", ") })
              : added.overflow.length ? t("fileTypes.full") : null);
          }}>
            <input aria-label={t("fileTypes.extensions")} value={text} onChange={(e) => setText(e.target.value)} />
            <button type="submit">{t("fileTypes.add")}</button>
          </form>
          {note ? <p role="alert">{note}</p> : null}
        </>
      ) : null}
      {problem ? <p role="alert">{t(problem)}</p> : null}
      <button type="button" disabled={action.busy || !!problem} onClick={() => void action.run(() => save(policy))}>{t("fileTypes.save")}</button>
      {clear ? <button type="button" disabled={action.busy} onClick={() => void action.run(clear)}>{t("fileTypes.clearDrive")}</button> : null}
      {action.done ? <p role="status">{t("pages.organization.saved")}</p> : null}
      <FailureText error={action.error} />
    </div>
  );
}

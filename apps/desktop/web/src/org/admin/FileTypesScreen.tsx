// File types (`fileTypes`): which file families and extensions may be
// stored, for the whole organization or per drive, and a report of the
// files already stored that break the policy.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import X from "lucide-react/icons/x";
import { useDriveApp } from "../../state/context";
import { joinList } from "../../format/format";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { Button, Checkbox, Field, IconButton, RadioGroup, Select } from "../../ui/kit";
import { addExtensions, kFamilies, policyBody, policyProblem, type Policy, type PolicyMode } from "./filePolicy";
import { SectionFailure } from "./SectionFailure";
import { filePolicyQuery } from "../../state/queries/orgAdmin";
import { teamDrivesQuery } from "../../state/queries/teamDrives";
import "../org.css";

interface Broken { name: string; driveName: string; namespaceId: string }

// The scope select's key for the whole organization.
const kWhole = "organization";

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
    <section className="screen org-screen" data-screen="fileTypes">
      <h1>{t("routes.fileTypes")}</h1>
      <SectionFailure area="policy" error={policy.error} />
      {stored ? (
        <section className="org-section" aria-label={t("fileTypes.mode")}>
          <div className="org-form">
            <Select label={t("fileTypes.scope")} value={scope || kWhole} onChange={(v) => setScope(v === kWhole ? "" : v)}
              options={[{ key: kWhole, text: t("fileTypes.wholeOrganization") }, ...(drives.data?.items ?? []).map((d) => ({ key: d.id, text: d.name }))]} />
          </div>
          <PolicyForm key={scope || kWhole} initial={current} drive={scope}
            save={(p) => api.check(scope === ""
              ? api.PUT("/v1/organizations/{organizationId}/file-policy", { params, body: policyBody(p) })
              : api.PUT("/v1/organizations/{organizationId}/file-policy/drives/{namespaceId}", { params: { ...params, namespaceId: scope }, body: policyBody(p) }))
              .then(() => queries.invalidateQueries({ queryKey: key }))}
            clear={scope === "" || !stored.drives[scope] ? null : () => api.check(api.DELETE("/v1/organizations/{organizationId}/file-policy/drives/{namespaceId}", { params: { ...params, namespaceId: scope } }))
              .then(() => queries.invalidateQueries({ queryKey: key }))} />
        </section>
      ) : null}
      <section className="org-section" aria-label={t("fileTypes.report")}>
        <h2>{t("fileTypes.report")}</h2>
        <div className="org-actions">
          <Button isDisabled={report.busy || !org} onPress={() => void report.run(async () => {
            const answer = await api.check(api.POST<{ items: Broken[] }>("/v1/organizations/{organizationId}/file-policy/report", { params, body: {} }));
            setBroken(answer.items);
          })}>{t("fileTypes.runReport")}</Button>
        </div>
        <SectionFailure area="policy" error={report.error} />
        {broken && broken.length === 0 ? <p role="status">{t("fileTypes.reportClean")}</p> : null}
        {broken?.length ? (
          <ul className="org-sublist">
            {broken.map((b) => <li key={`${b.namespaceId}/${b.name}`} data-testid="broken-file"><bdi>{b.name}</bdi>{" · "}<bdi>{b.driveName}</bdi></li>)}
          </ul>
        ) : null}
      </section>
    </section>
  );
}

function PolicyForm({ initial, drive, save, clear }: {
  initial: Policy | null; drive: string; save: (p: Policy) => Promise<unknown>; clear: (() => Promise<unknown>) | null;
}) {
  const { t, i18n } = useTranslation();
  const action = useAction();
  const [policy, setPolicy] = useState<Policy>(initial ?? { mode: "all", families: [], extensions: [] });
  const [text, setText] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const problem = policyProblem(policy);
  const lang = i18n.language === "en" ? "en" : "ar";
  const toggle = (family: string) => setPolicy({
    ...policy, families: policy.families.includes(family) ? policy.families.filter((f) => f !== family) : [...policy.families, family],
  });
  return (
    <div data-testid="policy-form" className="org-row">
      {drive !== "" && !initial ? <p>{t("fileTypes.inherits")}</p> : null}
      <RadioGroup label={t("fileTypes.mode")} value={policy.mode} onChange={(m) => setPolicy({ ...policy, mode: m as PolicyMode })}
        options={(["all", "allow", "block"] as PolicyMode[]).map((m) => ({ key: m, text: t(`fileTypes.modes.${m}`) }))} />
      {policy.mode !== "all" ? (
        <>
          <div role="group" aria-label={t("fileTypes.families")} className="org-row">
            <span className="kit-label">{t("fileTypes.families")}</span>
            <div className="org-actions">
              {kFamilies.map((f) => (
                <Checkbox key={f} isSelected={policy.families.includes(f)} onChange={() => toggle(f)}>{t(`policy.familiesLower.${f}`)}</Checkbox>
              ))}
            </div>
          </div>
          {policy.extensions.length ? (
            <ul className="org-sublist">
              {policy.extensions.map((e) => (
                <li key={e}><bdi dir="ltr">.{e}</bdi> <IconButton size="sm" label={t("fileTypes.removeExtension", { ext: e })} icon={X}
                  onPress={() => setPolicy({ ...policy, extensions: policy.extensions.filter((x) => x !== e) })} /></li>
              ))}
            </ul>
          ) : null}
          <form className="org-form" onSubmit={(ev) => {
            ev.preventDefault();
            const added = addExtensions(policy.extensions, text);
            setPolicy({ ...policy, extensions: added.extensions });
            setText("");
            setNote(added.invalid.length ? t("fileTypes.invalidExtensions", { list: joinList(lang, added.invalid) })
              : added.overflow.length ? t("fileTypes.full") : null);
          }}>
            <Field label={t("fileTypes.extensions")} value={text} onChange={setText} />
            <Button type="submit">{t("fileTypes.add")}</Button>
          </form>
          {note ? <p role="alert" className="org-alert">{note}</p> : null}
        </>
      ) : null}
      {problem ? <p role="alert" className="org-alert">{t(problem)}</p> : null}
      <div className="org-actions">
        <Button variant="primary" isDisabled={action.busy || !!problem} onPress={() => void action.run(() => save(policy))}>{t("fileTypes.save")}</Button>
        {clear ? <Button isDisabled={action.busy} onPress={() => void action.run(clear)}>{t("fileTypes.clearDrive")}</Button> : null}
        {action.done ? <p role="status" className="org-status">{t("pages.organization.saved")}</p> : null}
      </div>
      <FailureText error={action.error} />
    </div>
  );
}

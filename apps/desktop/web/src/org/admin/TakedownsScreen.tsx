// Takedowns (`orgTakedowns`): cases in which the service disabled a link or
// removed content after an abuse report, with their state and an appeal.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { Button, Chip, Field } from "../../ui/kit";
import { takedownsQuery, type TakedownCase as Case } from "../../state/queries/orgAdmin";
import "../org.css";

export const kAppealMax = 2000;

const kStateTone = { open: "warning", appealed: "info", actioned: "danger", dismissed: "neutral" } as const;

export function TakedownsScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const cases = useQuery(takedownsQuery(api, org?.id));
  const items = cases.data?.items ?? [];
  return (
    <section className="screen org-screen" data-screen="orgTakedowns">
      <h1>{t("routes.orgTakedowns")}</h1>
      <FailureText error={cases.error} />
      {cases.data && items.length === 0 ? <p>{t("orgAdmin.takedowns.none")}</p> : null}
      {items.length ? (
        <ul className="org-list org-section">
          {items.map((c) => (
            <CaseRow key={c.id} item={c} onAppealed={() => void queries.invalidateQueries({ queryKey: takedownsQuery(api, org?.id).queryKey })} organizationId={org?.id ?? ""} />
          ))}
        </ul>
      ) : null}
    </section>
  );
}

function CaseRow({ item, organizationId, onAppealed }: { item: Case; organizationId: string; onAppealed: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const action = useAction();
  const [message, setMessage] = useState("");
  const trimmed = message.trim();
  const canAppeal = item.state === "open" || item.state === "actioned";
  return (
    <li data-testid={`takedown-${item.target}`}>
      <div className="org-who">
        <strong><bdi>{item.target}</bdi></strong>
        <span className="org-muted">{t(`orgAdmin.takedowns.reasons.${item.reason}`, { defaultValue: item.reason })}</span>
        <span data-testid="takedown-state"><Chip tone={kStateTone[item.state] ?? "neutral"}>{t(`orgAdmin.takedowns.states.${item.state}`)}</Chip></span>
      </div>
      {item.appeal ? <blockquote className="org-quote">{item.appeal}</blockquote> : null}
      {canAppeal ? (
        <form className="org-row" onSubmit={(e) => {
          e.preventDefault();
          void action.run(() => api.check(api.POST("/v1/organizations/{organizationId}/takedowns/{caseId}/appeal", { params: { organizationId, caseId: item.id }, body: { message: trimmed } })))
            .then((ok) => ok && onAppealed());
        }}>
          <Field label={t("orgAdmin.takedowns.message")} multiline value={message} maxLength={kAppealMax} onChange={setMessage} />
          <div className="org-actions">
            <Button type="submit" variant="primary" isDisabled={action.busy || trimmed === ""}>{t("orgAdmin.takedowns.appeal")}</Button>
          </div>
        </form>
      ) : null}
      <FailureText error={action.error} />
    </li>
  );
}

// Takedowns (`orgTakedowns`): cases in which the service disabled a link or
// removed content after an abuse report, with their state and an appeal.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { takedownsQuery, type TakedownCase as Case } from "../../state/queries/orgAdmin";

export const kAppealMax = 2000;

export function TakedownsScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const cases = useQuery(takedownsQuery(api, org?.id));
  return (
    <section className="screen" data-screen="orgTakedowns">
      <h1>{t("routes.orgTakedowns")}</h1>
      <FailureText error={cases.error} />
      {cases.data && cases.data.items.length === 0 ? <p>{t("orgAdmin.takedowns.none")}</p> : null}
      <ul>
        {cases.data?.items.map((c) => (
          <CaseRow key={c.id} item={c} onAppealed={() => void queries.invalidateQueries({ queryKey: takedownsQuery(api, org?.id).queryKey })} organizationId={org?.id ?? ""} />
        ))}
      </ul>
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
      {item.target} {t(`orgAdmin.takedowns.reasons.${item.reason}`, { defaultValue: item.reason })}{" "}
      <span data-testid="takedown-state">{t(`orgAdmin.takedowns.states.${item.state}`)}</span>
      {item.appeal ? <blockquote>{item.appeal}</blockquote> : null}
      {canAppeal ? (
        <form onSubmit={(e) => {
          e.preventDefault();
          void action.run(() => api.check(api.POST("/v1/organizations/{organizationId}/takedowns/{caseId}/appeal", { params: { organizationId, caseId: item.id }, body: { message: trimmed } })))
            .then((ok) => ok && onAppealed());
        }}>
          <textarea aria-label={t("orgAdmin.takedowns.message")} value={message} maxLength={kAppealMax} onChange={(e) => setMessage(e.target.value)} />
          <button type="submit" disabled={action.busy || trimmed === ""}>{t("orgAdmin.takedowns.appeal")}</button>
        </form>
      ) : null}
      <FailureText error={action.error} />
    </li>
  );
}

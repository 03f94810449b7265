// `fileRequests`: the organization's requests by tab, with their state,
// limits and what they received; close, reopen, edit, delete, copy link,
// and the list of received files.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useOrganizations } from "../state/queries/common";
import { fileRequestKeys, fileRequestsQuery } from "../state/queries/sharing";
import { formatBytes, type Language } from "../format/format";
import { currentOrganization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { FileRequestDialog } from "./FileRequestDialog";
import { ReceivedFiles } from "./ReceivedFiles";
import { useSharingPlan } from "./plan";
import { stateHasHint, stateTone, type FileRequest } from "./requestForm";
import { useFailure } from "../files/dialogs";

const kTabs = ["open", "closed", "all"] as const;

export function FileRequestsScreen() {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const { api } = useDriveApp();
  const app = useDriveApp();
  const queries = useQueryClient();
  const orgs = useOrganizations();
  const org = currentOrganization(orgs.data, readKey(local, "drive.organization"));
  const plan = useSharingPlan(org?.id);
  const [tab, setTab] = useState<(typeof kTabs)[number]>("open");
  const [editing, setEditing] = useState<FileRequest | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const [showing, setShowing] = useState<string | null>(null);
  const { error, run } = useFailure();
  const list = useQuery(fileRequestsQuery<FileRequest>(api, org?.id, tab));
  const refresh = () => void queries.invalidateQueries({ queryKey: fileRequestKeys.all });
  const act = (r: FileRequest, what: "close" | "reopen") => void run(async () => {
    await api.check(api.POST(`/v1/namespaces/{namespaceId}/file-requests/{requestId}/${what}`, { params: { namespaceId: r.namespaceId, requestId: r.id } }));
    refresh();
  });
  if (list.isError) return <ErrorPageFor error={list.error} onRetry={() => void list.refetch()} />;
  const date = (iso: string) => new Date(iso).toLocaleString(lang === "en" ? "en" : "ar");
  return (
    <section className="screen" data-screen="fileRequests">
      <h1>{t("fileRequests.title")}</h1>
      {plan && !plan.features.has("fileRequests") ? <p className="upsell" data-testid="requests-upsell">{t("fileRequests.upsell")}</p> : null}
      <div role="tablist">
        {kTabs.map((k) => <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>{t(`fileRequests.tabs.${k}`)}</button>)}
      </div>
      {list.data && list.data.items.length === 0 ? <p>{t("fileRequests.empty")}</p> : null}
      <ul>
        {(list.data?.items ?? []).map((r) => (
          <li key={r.id} data-testid="request-row" data-state={r.state}>
            <strong>{r.title}</strong>
            <span className={`badge tone-${stateTone(r.state)}`}>{t(`fileRequests.states.${r.state}`)}</span>
            {stateHasHint(r.state) ? <p>{t(`fileRequests.hints.${r.state}`)}</p> : null}
            <span>{t("fileRequests.folder", { name: r.folderName ?? "" })}</span>
            {r.creatorName ? <span>{t("fileRequests.creator", { name: r.creatorName })}</span> : null}
            {r.deadline ? <span>{t("fileRequests.deadline", { date: date(r.deadline) })}</span> : null}
            {r.expiresAt ? <span>{t("fileRequests.expires", { date: date(r.expiresAt) })}</span> : null}
            {r.hasPassword ? <span>{t("fileRequests.password")}</span> : null}
            <span>{t("fileRequests.received", { count: r.fileCount ?? 0, size: formatBytes(lang, r.totalSize ?? 0) })}</span>
            {r.lastUploadAt ? <span>{t("fileRequests.lastUpload", { date: date(r.lastUploadAt) })}</span> : null}
            <button type="button" onClick={() => void navigator.clipboard?.writeText(r.url ?? "").then(() => setCopied(r.id), () => undefined)}>{t(copied === r.id ? "fileRequests.copied" : "fileRequests.copyLink")}</button>
            <button type="button" aria-expanded={showing === r.id} onClick={() => setShowing(showing === r.id ? null : r.id)}>{t(showing === r.id ? "fileRequests.hideFiles" : "fileRequests.files")}</button>
            <button type="button" onClick={() => setEditing(r)}>{t("fileRequests.edit")}</button>
            {r.state === "closed" ? <button type="button" onClick={() => act(r, "reopen")}>{t("fileRequests.reopen")}</button> : <button type="button" onClick={() => act(r, "close")}>{t("fileRequests.close")}</button>}
            <button type="button" onClick={() => app.navigate({ name: "files", nodeId: r.folderId, drive: r.namespaceId })}>{t("fileRequests.openFolder")}</button>
            <button type="button" onClick={() => void run(async () => {
              await api.check(api.DELETE("/v1/namespaces/{namespaceId}/file-requests/{requestId}", { params: { namespaceId: r.namespaceId, requestId: r.id } }));
              refresh();
            })}>{t("fileRequests.delete")}</button>
            {showing === r.id ? <ReceivedFiles request={r} /> : null}
          </li>
        ))}
      </ul>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
      {editing && org ? <FileRequestDialog target={{ editing }} organizationId={org.id} onClose={() => setEditing(null)} onSaved={refresh} /> : null}
    </section>
  );
}

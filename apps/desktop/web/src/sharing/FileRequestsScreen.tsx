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
import { isolate } from "../format/format";
import { useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, Tabs } from "../ui/kit";
import "./sharing.css";
import { currentOrganization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { FileRequestDialog } from "./FileRequestDialog";
import { ReceivedFiles } from "./ReceivedFiles";
import { useSharingPlan } from "./plan";
import { stateHasHint, stateTone, type FileRequest } from "./requestForm";
import { useFailure } from "../files/dialogs";

const kTabs = ["open", "closed", "all"] as const;

export function FileRequestsScreen() {
  const { t } = useTranslation();
  const f = useFormats();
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
  const rows = (
    <>
      {list.data && list.data.items.length === 0 ? <p>{t("fileRequests.empty")}</p> : null}
      <ul className="shared-rows">
        {(list.data?.items ?? []).map((r) => (
          <li key={r.id} className="request-row" data-testid="request-row" data-state={r.state}>
            <div className="request-row-head">
              <strong className="shared-name"><bdi>{r.title}</bdi></strong>
              <Chip tone={stateTone(r.state)}>{t(`fileRequests.states.${r.state}`)}</Chip>
            </div>
            {stateHasHint(r.state) ? <p className="request-hint">{t(`fileRequests.hints.${r.state}`)}</p> : null}
            <p className="request-facts">
              {[
                t("fileRequests.folder", { name: isolate(r.folderName ?? "") }),
                r.creatorName ? t("fileRequests.creator", { name: isolate(r.creatorName) }) : null,
                r.deadline ? t("fileRequests.deadline", { date: f.dateTime(r.deadline) }) : null,
                r.expiresAt ? t("fileRequests.expires", { date: f.dateTime(r.expiresAt) }) : null,
                r.hasPassword ? t("fileRequests.password") : null,
                t("fileRequests.received", { count: r.fileCount ?? 0, size: f.size(r.totalSize ?? 0) }),
                r.lastUploadAt ? t("fileRequests.lastUpload", { date: f.dateTime(r.lastUploadAt) }) : null,
              ].filter(Boolean).join(" · ")}
            </p>
            <div className="request-actions">
              <Button size="sm" onPress={() => void navigator.clipboard?.writeText(r.url ?? "").then(() => setCopied(r.id), () => undefined)}>{t(copied === r.id ? "fileRequests.copied" : "fileRequests.copyLink")}</Button>
              <Button size="sm" aria-expanded={showing === r.id} onPress={() => setShowing(showing === r.id ? null : r.id)}>{t(showing === r.id ? "fileRequests.hideFiles" : "fileRequests.files")}</Button>
              <Button size="sm" onPress={() => setEditing(r)}>{t("fileRequests.edit")}</Button>
              {r.state === "closed" ? <Button size="sm" onPress={() => act(r, "reopen")}>{t("fileRequests.reopen")}</Button> : <Button size="sm" onPress={() => act(r, "close")}>{t("fileRequests.close")}</Button>}
              <Button size="sm" onPress={() => app.navigate({ name: "files", nodeId: r.folderId, drive: r.namespaceId })}>{t("fileRequests.openFolder")}</Button>
              <Button size="sm" variant="danger" onPress={() => void run(async () => {
                await api.check(api.DELETE("/v1/namespaces/{namespaceId}/file-requests/{requestId}", { params: { namespaceId: r.namespaceId, requestId: r.id } }));
                refresh();
              })}>{t("fileRequests.delete")}</Button>
            </div>
            {showing === r.id ? <ReceivedFiles request={r} /> : null}
          </li>
        ))}
      </ul>
    </>
  );
  return (
    <section className="screen" data-screen="fileRequests">
      <h1>{t("fileRequests.title")}</h1>
      {plan && !plan.features.has("fileRequests") ? <div data-testid="requests-upsell"><Banner tone="info">{t("fileRequests.upsell")}</Banner></div> : null}
      <Tabs label={t("fileRequests.title")} selected={tab} onSelect={(k) => setTab(k as (typeof kTabs)[number])}
        tabs={kTabs.map((k) => ({ key: k, title: t(`fileRequests.tabs.${k}`), content: k === tab ? rows : null }))} />
      {error ? <Banner tone="danger">{error}</Banner> : null}
      {editing && org ? <FileRequestDialog target={{ editing }} organizationId={org.id} onClose={() => setEditing(null)} onSaved={refresh} /> : null}
    </section>
  );
}

// `shared`: "withMe" lists what was shared with the user (name search, kind
// and sharer filters, take an item off the list); "byMe" lists what the user
// shares with people, groups and through links in the organization's
// drives, each with a way to stop sharing.
import { useState } from "react";
import { useQueries, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useNamespaces, useOrganizations } from "../state/queries/common";
import { sharedByMeQuery, sharedWithMeKeys } from "../state/queries/sharing";
import { useFailure } from "../files/dialogs";
import { currentOrganization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { byMeRows, openShared, removable, type ByMeRow, type LinkRecord, type ShareRecord, type SharedWithMe } from "./sharedLists";
import { useSharedWithMe, type SharedQuery } from "./sharedWithMe";

type Tab = "withMe" | "byMe";

export function SharedScreen() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("withMe");
  return (
    <section className="screen" data-screen="shared">
      <h1>{t("routes.shared")}</h1>
      <div role="tablist">
        {(["withMe", "byMe"] as const).map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>{t(`sharedScreens.tabs.${k}`)}</button>
        ))}
      </div>
      {tab === "withMe" ? <WithMe /> : <ByMe />}
    </section>
  );
}

function useOrganizationId(): string | undefined {
  const orgs = useOrganizations();
  return currentOrganization(orgs.data, readKey(local, "drive.organization"))?.id;
}

function WithMe() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const [q, setQ] = useState("");
  const [kind, setKind] = useState<"" | "folder" | "file">("");
  const [by, setBy] = useState("");
  const { error, run } = useFailure();
  const query: SharedQuery = { ...(q.trim() ? { q: q.trim() } : {}), ...(kind ? { kind } : {}), ...(by ? { sharedBy: by } : {}) };
  const list = useSharedWithMe(query);
  if (list.isError) return <ErrorPageFor error={list.error} onRetry={() => void list.refetch()} />;
  const remove = (item: SharedWithMe) => void run(async () => {
    await app.api.check(app.api.DELETE("/v1/namespaces/{namespaceId}/people-shares/{shareId}", { params: { namespaceId: item.namespaceId, shareId: item.id } }));
    void queries.invalidateQueries({ queryKey: sharedWithMeKeys.all });
  });
  return (
    <div data-testid="shared-with-me">
      <input aria-label={t("sharedScreens.search")} value={q} onChange={(e) => setQ(e.target.value)} />
      <select aria-label={t("sharedScreens.kind")} value={kind} onChange={(e) => setKind(e.target.value as typeof kind)}>
        <option value="">{t("sharedScreens.kinds.all")}</option>
        <option value="folder">{t("sharedScreens.kinds.folder")}</option>
        <option value="file">{t("sharedScreens.kinds.file")}</option>
      </select>
      <select aria-label={t("sharedScreens.sharedBy")} value={by} onChange={(e) => setBy(e.target.value)}>
        <option value="">{t("sharedScreens.anyone")}</option>
        {(list.data?.sharers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
      </select>
      {list.data && list.data.items.length === 0 ? <p>{t("sharedScreens.emptyWithMe")}</p> : null}
      <ul>
        {(list.data?.items ?? []).map((item) => (
          <li key={item.id} data-testid="shared-row">
            <button type="button" className="link" onClick={() => app.navigate(openShared(item))}>{item.nodeName}</button>
            <span>{t(`dialogs.share.roles.${item.role}`)}</span>
            {item.sharedBy ? <span>{t("sharedScreens.by", { name: item.sharedBy.name })}</span> : null}
            {removable(item) ? <button type="button" onClick={() => remove(item)}>{t("sharedScreens.removeFromList")}</button> : null}
          </li>
        ))}
      </ul>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
    </div>
  );
}

function ByMe() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const organizationId = useOrganizationId();
  const drives = (useNamespaces().data ?? []).filter((d) => d.organizationId === organizationId);
  const { error, run } = useFailure();
  const lists = useQueries({
    queries: drives.map((d) => ({
      ...sharedByMeQuery<ShareRecord, ShareRecord, LinkRecord>(app.api, d.id),
      select: (answer: { people: ShareRecord[]; groups: ShareRecord[]; links: LinkRecord[] }) => byMeRows(d.id, answer.people, answer.groups, answer.links),
    })),
  });
  const failed = lists.find((l) => l.isError);
  if (failed) return <ErrorPageFor error={failed.error} onRetry={() => void failed.refetch()} />;
  const rows = lists.flatMap((l) => l.data ?? []);
  const loaded = lists.every((l) => l.data);
  const stop = (row: ByMeRow) => void run(async () => {
    await app.api.check(app.api.DELETE(row.stop));
    void queries.invalidateQueries({ queryKey: sharedByMeQuery(app.api, row.namespaceId).queryKey });
  });
  return (
    <div data-testid="shared-by-me">
      {loaded && rows.length === 0 ? <p>{t("sharedScreens.emptyByMe")}</p> : null}
      <ul>
        {rows.map((row) => (
          <li key={row.key} data-testid="shared-row" data-kind={row.kind}>
            <strong>{row.nodeName}</strong>
            <span>{row.kind === "link" ? t(`dialogs.share.permissions.${row.who}`) : row.who}</span>
            <span>{t(`sharedScreens.kinds.${row.kind}`)}</span>
            <button type="button" onClick={() => stop(row)}>{t("sharedScreens.stop")}</button>
          </li>
        ))}
      </ul>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
    </div>
  );
}

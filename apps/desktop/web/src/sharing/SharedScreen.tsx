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
import { isolate } from "../format/format";
import { Banner, Button, Field, Link, Select, Tabs } from "../ui/kit";
import "./sharing.css";
import { currentOrganization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { byMeRows, openShared, removable, type ByMeRow, type LinkRecord, type ShareRecord, type SharedWithMe } from "./sharedLists";
import { useSharedWithMe, type SharedQuery } from "./sharedWithMe";

type Tab = "withMe" | "byMe";
// The choice of no filter, a key no id takes.
const kAny = "*";

export function SharedScreen() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("withMe");
  return (
    <section className="screen" data-screen="shared">
      <h1>{t("routes.shared")}</h1>
      <Tabs label={t("routes.shared")} selected={tab} onSelect={(k) => setTab(k as Tab)}
        tabs={(["withMe", "byMe"] as const).map((k) => ({ key: k, title: t(`sharedScreens.tabs.${k}`), content: k !== tab ? null : k === "withMe" ? <WithMe /> : <ByMe /> }))} />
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
      <div className="shared-filters">
        <Field label={t("sharedScreens.search")} value={q} onChange={setQ} />
        <Select label={t("sharedScreens.kind")} value={kind || kAny} onChange={(k) => setKind(k === "folder" || k === "file" ? k : "")}
          options={[{ key: kAny, text: t("sharedScreens.kinds.all") }, { key: "folder", text: t("sharedScreens.kinds.folder") }, { key: "file", text: t("sharedScreens.kinds.file") }]} />
        <Select label={t("sharedScreens.sharedBy")} value={by || kAny} onChange={(k) => setBy(k === kAny ? "" : k)}
          options={[{ key: kAny, text: t("sharedScreens.anyone") }, ...(list.data?.sharers ?? []).map((s) => ({ key: s.id, text: s.name }))]} />
      </div>
      {list.data && list.data.items.length === 0 ? <p>{t("sharedScreens.emptyWithMe")}</p> : null}
      <ul className="shared-rows">
        {(list.data?.items ?? []).map((item) => (
          <li key={item.id} className="shared-row" data-testid="shared-row">
            <Link className="shared-name" href={app.href(openShared(item))} onPress={() => app.navigate(openShared(item))}><bdi>{item.nodeName}</bdi></Link>
            <span>{t(`dialogs.share.roles.${item.role}`)}</span>
            {item.sharedBy ? <span>{t("sharedScreens.by", { name: isolate(item.sharedBy.name) })}</span> : null}
            {removable(item) ? <Button size="sm" onPress={() => remove(item)}>{t("sharedScreens.removeFromList")}</Button> : null}
          </li>
        ))}
      </ul>
      {error ? <Banner tone="danger">{error}</Banner> : null}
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
      <ul className="shared-rows">
        {rows.map((row) => (
          <li key={row.key} className="shared-row" data-testid="shared-row" data-kind={row.kind}>
            <strong className="shared-name"><bdi>{row.nodeName}</bdi></strong>
            <span>{row.kind === "link" ? t(`dialogs.share.permissions.${row.who}`) : <bdi>{row.who}</bdi>}</span>
            <span>{t(`sharedScreens.kinds.${row.kind}`)}</span>
            <Button size="sm" onPress={() => stop(row)}>{t("sharedScreens.stop")}</Button>
          </li>
        ))}
      </ul>
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </div>
  );
}

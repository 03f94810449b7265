// The `favorites`, `recent`, `archived` and `documents` screens: pages of
// 50 rows; recent files grouped by day in the account's time zone and
// filtered by type and reason; archived items unarchived in a selection.
import FileText from "lucide-react/icons/file-text";
import { Button, Checkbox, EmptyState, Select, Spinner, TruncatedText } from "../ui/kit";
import { showControls } from "../format/format";
import "./files.css";
import { useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useMe } from "../state/queries/common";
import { useFormats } from "../ui/desktopParts";
import type { Route } from "../routes/routes";
import { useScreenDrive } from "./data";
import { refreshLists, setMark, useArchived, useFavorites, useRecent, type Row } from "./listData";
import { archivedTarget, foundTarget, groupByDay } from "./lists";
import { MarkBanner, RowList, type MarkOutcome } from "./RowList";
import { isReadOnly } from "./rules";

type Paged = ReturnType<typeof useFavorites>;

function Pages({ list, children }: { list: Paged; children: (rows: Row[]) => ReactNode }) {
  const { t } = useTranslation();
  if (list.isError) return <ErrorPageFor error={list.error} onRetry={() => void list.refetch()} />;
  if (list.isPending) return <Spinner label={t("files.loading")} />;
  const rows = list.data.pages.flatMap((p) => p.items);
  return (
    <>
      {rows.length === 0 ? <p data-testid="list-empty">{t("lists.empty")}</p> : children(rows)}
      {list.hasNextPage ? <Button size="sm" onPress={() => void list.fetchNextPage()}>{t("lists.more")}</Button> : null}
    </>
  );
}

export function FavoritesScreen() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const { drive } = useScreenDrive();
  const list = useFavorites(drive?.organizationId);
  return (
    <section className="screen" data-screen="favorites">
      <h1>{t("routes.favorites")}</h1>
      <Pages list={list}>
        {(rows) => (
          <RowList rows={rows} organizationId={drive?.organizationId} onOpen={(r) => app.navigate(foundTarget(r, drive?.id))}
            detail={(r) => (r.starredAt ? <span className="item-date">{t("lists.starredAt", { when: f.dateTime(r.starredAt) })}</span> : null)} />
        )}
      </Pages>
    </section>
  );
}

// A calendar day already taken in the account's zone, named as it stands.
function dayTitle(lang: string, day: string): string {
  return new Intl.DateTimeFormat(lang === "en" ? "en" : "ar", { dateStyle: "long", timeZone: "UTC" }).format(new Date(`${day}T00:00:00Z`));
}

const kRecentTypes = ["document", "image", "video", "audio", "pdf", "archive", "other"] as const;

export function RecentScreen() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const me = useMe();
  const { drive } = useScreenDrive();
  const [type, setType] = useState("");
  const [reason, setReason] = useState("");
  const list = useRecent(drive?.organizationId, type, reason);
  const now = new Date();
  return (
    <section className="screen" data-screen="recent">
      <h1>{t("routes.recent")}</h1>
      <div className="toolbar list-controls">
        <Select label={t("lists.search.types")} value={type} onChange={setType}
          options={[{ key: "", text: t("lists.allTypes") }, ...kRecentTypes.map((k) => ({ key: k, text: t(`lists.types.${k}`) }))]} />
        <Select label={t("lists.reason")} value={reason} onChange={setReason}
          options={[{ key: "", text: t("lists.allReasons") }, { key: "opened", text: t("lists.reasonOpened") }, { key: "modified", text: t("lists.reasonModified") }]} />
      </div>
      <Pages list={list}>
        {(rows) => (
          <>
            {groupByDay(rows, (r) => new Date(r.at ?? r.item.updatedAt ?? 0), now, me.data?.timeZone).map((g, i) => (
              <section key={i} data-testid="day-group">
                <h2>{typeof g.group === "string" ? t(`lists.days.${g.group}`) : dayTitle(f.lang, g.group.date)}</h2>
                <RowList rows={g.rows} organizationId={drive?.organizationId} onOpen={(r) => app.navigate(foundTarget(r, drive?.id))}
                  detail={(r) => <span className="item-date">{t(r.reason === "opened" ? "lists.reasonOpened" : "lists.reasonModified")}</span>} />
              </section>
            ))}
          </>
        )}
      </Pages>
    </section>
  );
}

export function ArchivedScreen({ route }: { route: Extract<Route, { name: "archived" }> }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const { drive } = useScreenDrive(route.drive);
  const list = useArchived(drive?.id);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [outcome, setOutcome] = useState<MarkOutcome | null>(null);
  const writable = !isReadOnly(typeof drive?.role === "string" ? drive.role : undefined);
  return (
    <section className="screen" data-screen="archived">
      <h1>{t("routes.archived")}</h1>
      {outcome && drive ? <MarkBanner outcome={outcome} organizationId={drive.organizationId} onUndone={() => setOutcome(null)} /> : null}
      <Pages list={list}>
        {(rows) => (
          <>
            {writable && chosen.size > 0 ? (
              <Button onPress={async () => {
                const items = rows.filter((r) => chosen.has(r.item.id)).map((r) => ({ ...r.item, namespaceId: r.namespaceId }));
                const summary = await setMark(app.api, drive!.organizationId, "archive", items, false);
                setOutcome({ mark: "archive", on: false, items, summary });
                setChosen(new Set());
                refreshLists(queries);
              }}>{t("lists.unarchive")}</Button>
            ) : null}
            <ul className="row-list" data-testid="row-list">
              {rows.map((r) => (
                <li key={r.item.id} data-id={r.item.id}>
                  {writable ? <Checkbox aria-label={showControls(r.item.name)} isSelected={chosen.has(r.item.id)} onChange={() => {
                    const next = new Set(chosen);
                    if (!next.delete(r.item.id)) next.add(r.item.id);
                    setChosen(next);
                  }} /> : null}
                  <Button variant="quiet" className="item-name" onPress={() => app.navigate(archivedTarget(r.item, route.drive))}><TruncatedText className="item-name-text">{r.item.name}</TruncatedText></Button>
                </li>
              ))}
            </ul>
          </>
        )}
      </Pages>
    </section>
  );
}

export function DocumentsScreen() {
  const { t } = useTranslation();
  return (
    <section className="screen" data-screen="documents">
      <h1>{t("routes.documents")}</h1>
      <EmptyState icon={FileText} title={t("pages.documents.empty")} action={<Button variant="primary" isDisabled>{t("pages.documents.create")}</Button>} />
    </section>
  );
}

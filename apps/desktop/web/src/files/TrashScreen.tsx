// The `trash` screen: the current drive's trash, filtered by name, with
// restore (saying where the item went), delete forever, emptying, and the
// user's own shorter trash period. A trash on hold shows only the hold line
// and cannot be emptied.
import { Banner, Button, RadioGroup, SearchField, Spinner, TruncatedText } from "../ui/kit";
import { isolateName } from "../format/format";
import "./files.css";
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { childrenKeys, trashKeys } from "../state/queries/files";
import { ErrorPageFor } from "../ui/ErrorPage";
import type { Route } from "../routes/routes";
import { useScreenDrive } from "./data";
import { autoDeleteChoices, type Item } from "./rules";

interface TrashAnswer {
  items: Item[];
  retentionDays?: number;
  retentionSource?: "plan" | "organization" | "user";
  autoDeleteAllowed?: boolean;
  autoDeleteDays?: number | null;
  onHold?: boolean;
}

// Where a restored item went, from its place before and after.
export function restoreOutcome(before: Item, after: Item & { restoredTo?: string }, rootId: string): "restored" | "restoredRenamed" | "restoredNearest" | "restoredTop" {
  if (after.restoredTo === "renamed" || after.name !== before.name) return "restoredRenamed";
  if (after.parentId === before.parentId) return "restored";
  return after.parentId === rootId ? "restoredTop" : "restoredNearest";
}

export function TrashScreen({ route }: { route: Extract<Route, { name: "trash" }> }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const { drive, failed, retry } = useScreenDrive(route.drive);
  const [filter, setFilter] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const trash = useQuery({
    queryKey: trashKeys.drive(drive?.id ?? ""),
    enabled: Boolean(drive),
    queryFn: ({ signal }) => api.check(api.GET<TrashAnswer>("/v1/namespaces/{namespaceId}/trash", { params: { namespaceId: drive!.id }, query: { limit: 1000 }, signal })),
  });
  if (failed) return <ErrorPageFor error={null} onRetry={retry} />;
  if (trash.isError) return <ErrorPageFor error={trash.error} onRetry={() => void trash.refetch()} />;
  const refresh = () => {
    void queries.invalidateQueries({ queryKey: trashKeys.all });
    void queries.invalidateQueries({ queryKey: childrenKeys.all });
  };
  const items = (trash.data?.items ?? []).filter((i) => i.name.toLowerCase().includes(filter.toLowerCase()));
  const days = trash.data?.retentionDays;
  return (
    <section className="screen" data-screen="trash">
      <h1>{t("trashScreen.title")}</h1>
      {trash.data?.onHold ? <p role="status" data-testid="trash-period">{t("pages.trash.onHold")}</p> : trash.data ? (
        <>
          <p>{days !== undefined && days >= 0 ? t("trashScreen.keptDays", { count: days }) : t("trashScreen.kept")}</p>
          <TrashPeriod namespaceId={drive!.id} answer={trash.data} onSaved={refresh} />
        </>
      ) : null}
      {trash.data ? <EmptyTrash namespaceId={drive!.id} disabled={Boolean(trash.data.onHold) || trash.data.items.length === 0} onDone={refresh} /> : null}
      <div className="trash-filter"><SearchField label={t("trashScreen.filter")} clearLabel={t("commandPalette.clear")} value={filter} onChange={setFilter} /></div>
      {note ? <div data-testid="trash-note"><Banner tone="info">{note}</Banner></div> : null}
      {trash.isPending ? <Spinner label={t("files.loading")} /> : items.length === 0 ? <p>{t("trashScreen.empty")}</p> : (
        <ul className="row-list trash-list">
          {items.map((item) => (
            <li key={item.id} data-id={item.id}>
              <TruncatedText className="trash-name">{item.name}</TruncatedText>
              <Button size="sm" onPress={async () => {
                const after = await api.check(api.POST<Item>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/restore", { params: { namespaceId: drive!.id, nodeId: item.id } }));
                setNote(t(`trashScreen.${restoreOutcome(item, after, drive!.id)}`, { name: isolateName(after.name) }));
                refresh();
              }}>{t("trashScreen.restore")}</Button>
              <Button size="sm" variant="danger" onPress={async () => {
                await api.check(api.DELETE("/v1/namespaces/{namespaceId}/trash/{nodeId}", { params: { namespaceId: drive!.id, nodeId: item.id } }));
                refresh();
              }}>{t("trashScreen.deleteForever")}</Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// Where the retention comes from, and the user's own shorter period when
// the service allows one.
function TrashPeriod({ namespaceId, answer, onSaved }: { namespaceId: string; answer: TrashAnswer; onSaved: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [error, setError] = useState<string | null>(null);
  const days = answer.retentionDays;
  const own = answer.autoDeleteDays ?? null;
  const source = own !== null ? t("trashPeriod.fromUser", { count: own })
    : days !== undefined && days >= 0 ? t(answer.retentionSource === "organization" ? "trashPeriod.fromOrganization" : "trashPeriod.fromPlan", { count: days }) : null;
  const choices = autoDeleteChoices(days);
  const choose = async (chosen: number | null) => {
    setError(null);
    try {
      await api.check(api.PUT("/v1/namespaces/{namespaceId}/trash/auto-delete", { params: { namespaceId }, body: { days: chosen } }));
      onSaved();
    } catch {
      setError(t("errors.generic"));
    }
  };
  return (
    <div data-testid="trash-period">
      {source ? <p>{source}</p> : null}
      {answer.autoDeleteAllowed ? (
        <RadioGroup
          label={t("trashPeriod.title")}
          options={choices.map((c) => ({ key: String(c.days), text: c.days === null ? t("trashPeriod.off") : t("trashPeriod.days", { count: c.days }), disabled: c.disabled }))}
          value={String(own)}
          onChange={(key) => void choose(choices.find((c) => String(c.days) === key)?.days ?? null)}
        />
      ) : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </div>
  );
}

function EmptyTrash({ namespaceId, disabled, onDone }: { namespaceId: string; disabled: boolean; onDone: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [asking, setAsking] = useState(false);
  const [failed, setFailed] = useState(false);
  const empty = async () => {
    setFailed(false);
    try {
      await api.check(api.DELETE("/v1/namespaces/{namespaceId}/trash", { params: { namespaceId } }));
      setAsking(false);
    } catch {
      setFailed(true);
    }
    onDone();
  };
  return (
    <div className="empty-trash">
      {asking && !disabled ? (
        <div role="alertdialog" aria-label={t("fileScreens.emptyTrash.confirm")}>
          <p>{t("fileScreens.emptyTrash.confirm")}</p>
          <Button variant="danger" onPress={() => void empty()}>{t("fileScreens.emptyTrash.yes")}</Button>
          <Button onPress={() => setAsking(false)}>{t("fileScreens.emptyTrash.no")}</Button>
        </div>
      ) : <Button variant="danger" isDisabled={disabled} onPress={() => setAsking(true)}>{t("trashScreen.emptyTrash")}</Button>}
      {failed ? <Banner tone="danger">{t("fileScreens.emptyTrash.failed")}</Banner> : null}
    </div>
  );
}

// "Storage on this computer": the cache report's rows, free space, and
// clearing what the native side marks clearable.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { CacheKind } from "../bridge/records";
import { clearOutcome, listedEntries, storageRow, storageTotal, type ClearOutcome } from "./storageView";
import { Placeholders, useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip } from "../ui/kit";
import "./desktop.css";
import { cachesQuery, localFreeSpaceQuery, localStorageKeys } from "../state/queries/desktop";

export function StorageSection() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const desktop = app.desktop;
  const queries = useQueryClient();
  const f = useFormats();
  const report = useQuery(cachesQuery(desktop));
  const free = useQuery(localFreeSpaceQuery(desktop, app.sync));
  const [clearing, setClearing] = useState<CacheKind | null>(null);
  const [outcome, setOutcome] = useState<ClearOutcome | null>(null);
  if (!desktop?.caches || !desktop.clearCache) return null;
  const sized = (bytes: number, partial: boolean) => (partial ? t("desktop.storage.atLeast", { size: f.size(bytes) }) : f.size(bytes));
  const clear = async (kind: CacheKind) => {
    setClearing(kind);
    setOutcome(null);
    try {
      setOutcome(clearOutcome(kind, await desktop.clearCache(kind)));
    } catch (error) {
      setOutcome(clearOutcome(kind, null));
      app.reportError(error, "cache.clear");
    }
    setClearing(null);
    await queries.invalidateQueries({ queryKey: localStorageKeys.all });
  };
  const listed = report.data ? listedEntries(report.data) : [];
  const total = storageTotal(listed);
  return (
    <section className="card" data-testid="storage-section">
      <header>
        <h2>{t("desktop.storage.title")}</h2>
        <p>{t("desktop.storage.subtitle")}</p>
        <p>{typeof free.data === "number" ? t("desktop.storage.free", { size: f.size(free.data) }) : t("desktop.storage.freeUnknown")}</p>
        {report.data ? <p data-testid="storage-total">{t("desktop.storage.used", { size: sized(total.bytes, total.partial) })}</p> : null}
      </header>
      {report.isPending ? <Placeholders count={4} /> : null}
      {report.isError ? (
        <Banner tone="danger" actions={<Button size="sm" onPress={() => void report.refetch()}>{t("desktop.storage.retry")}</Button>}>{t("desktop.storage.failed")}</Banner>
      ) : null}
      <ul className="storage-rows">
        {listed.map((e) => {
          const row = storageRow(e, Boolean(app.sync));
          const mine = outcome?.kind === row.kind ? outcome : null;
          return (
            <li key={row.kind} data-testid="storage-row" data-kind={row.kind}>
              <strong>{t(`desktop.storage.kinds.${row.kind}.title`)}</strong> <span>{sized(row.bytes, row.partial)}</span>
              {row.items !== null ? <span> {t("desktop.storage.items", { number: f.n(row.items) })}</span> : null}
              <p>{t(`desktop.storage.kinds.${row.kind}.description`)}</p>
              <div className="storage-actions">
                {row.openFolder ? <Button size="sm" onPress={() => void app.sync!.openFolder().catch(() => undefined)}>{t("desktop.storage.openFolder")}</Button> : null}
                {row.clear ? (
                  <Button size="sm" isDisabled={clearing !== null} onPress={() => void clear(row.kind)}>
                    {clearing === row.kind ? t("desktop.storage.clearing") : t("desktop.storage.clear")}
                  </Button>
                ) : null}
                {row.notClearedBadge ? <Chip>{t("desktop.storage.notCleared")}</Chip> : null}
              </div>
              {mine?.tone === "warning" ? <Banner tone="warning">{t("desktop.storage.kept", { number: f.n(mine.held) })}</Banner> : null}
              {mine?.tone === "success" ? <Banner tone="success">{t("desktop.storage.cleared")}</Banner> : null}
              {mine?.tone === "danger" ? <Banner tone="danger">{t("desktop.storage.clearFailed")}</Banner> : null}
            </li>
          );
        })}
      </ul>
      <div className="box">
        <strong>{t("desktop.storage.offlineTitle")}</strong>
        <p>{t("desktop.storage.offlineText")}</p>
      </div>
    </section>
  );
}

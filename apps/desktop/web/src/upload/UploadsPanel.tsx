// The uploads panel: the queue's items with their progress, shown at the
// bottom corner while the queue holds any item.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { formatBytes, isolate, type Language } from "../format/format";
import type { UploadDestination, UploadFolder } from "./defaultFolder";
import { isFinished, type UploadItem, type UploadQueue } from "./queue";
import { refusalText } from "./refusal";
import { CloseIcon, RetryIcon } from "../ui/icons";

type T = (key: string, values?: Record<string, unknown>) => string;

export function destinationText(folder: UploadFolder, t: T): { text: string; warning: boolean } {
  const folderName = folder.folder?.name || folder.target.name || "";
  if (folder.status === "trashed") return { text: t("uploadFolder.trashed", { name: isolate(folderName) }), warning: true };
  if (folder.status === "unavailable") return { text: t("uploadFolder.unavailable"), warning: true };
  const drive = folder.target.driveKind === "personal" ? t("uploadFolder.myFiles") : folder.target.driveName || "";
  let place: string;
  if (folderName) place = drive ? t("uploadFolder.inDrive", { folder: isolate(folderName), drive: isolate(drive) }) : isolate(folderName);
  else place = isolate(drive || t("uploadFolder.myFiles"));
  return { text: t("uploadFolder.uploadingTo", { place }), warning: false };
}

export function statusText(item: UploadItem, lang: Language, t: T): string {
  if (item.status === "failed") {
    if (item.refusal) {
      const { key, values } = refusalText(item.refusal, lang, (k) => t(k));
      return t(key, values);
    }
    return t(item.errorKey ?? "errors.generic");
  }
  if (item.status === "uploading") return t("uploads.uploading", { sent: formatBytes(lang, item.sent), size: formatBytes(lang, item.size) });
  return t(`uploads.${item.status}`);
}

export function UploadsPanel({ queue, destination }: { queue: UploadQueue; destination: UploadDestination }) {
  const { t, i18n } = useTranslation();
  const lang: Language = i18n.language === "en" ? "en" : "ar";
  const items = useSyncExternalStore((l) => queue.subscribe(l), queue.snapshot);
  const folder = useSyncExternalStore((l) => destination.subscribe(l), destination.get);
  const [collapsed, setCollapsed] = useState(false);
  if (items.length === 0) return null;
  const finished = items.filter(isFinished).length;
  const failed = items.filter((i) => i.status === "failed").length;
  const where = folder ? destinationText(folder, t as T) : null;
  return (
    <section className="uploads-panel" style={{ width: "min(380px, calc(100vw - 3rem))" }}>
      <header>
        <h2>{finished === items.length ? t("uploads.finished") : t("uploads.active", { done: finished, total: items.length })}</h2>
        {failed > 0 && <p>{t("uploads.failedCount", { count: failed })}</p>}
        <button type="button" onClick={() => setCollapsed(!collapsed)}>
          {collapsed ? t("uploads.expand") : t("uploads.collapse")}
        </button>
        {finished > 0 && (
          <button
            type="button"
            onClick={() => {
              queue.clearFinished();
              destination.set(null);
            }}
          >
            {t("uploads.clear")}
          </button>
        )}
      </header>
      {where && <p className={where.warning ? "uploads-destination warning" : "uploads-destination"}>{where.text}</p>}
      {!collapsed && (
        <ul>
          {items.map((item) => (
            <li key={item.id} data-status={item.status}>
              <span className="name">{item.name}</span>{" "}
              {!isFinished(item) && <progress max={1} value={item.size > 0 ? Math.min(1, item.sent / item.size) : 0} />}
              <span className="status">{statusText(item, lang, t as T)}</span>
              {!isFinished(item) && (
                <button type="button" aria-label={t("uploads.cancel", { name: item.name })} onClick={() => queue.cancel(item.id)}>
                  <CloseIcon />
                </button>
              )}
              {(item.status === "failed" || item.status === "canceled") && (
                <button type="button" aria-label={t("uploads.retry", { name: item.name })} onClick={() => queue.retry(item.id)}>
                  <RetryIcon />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

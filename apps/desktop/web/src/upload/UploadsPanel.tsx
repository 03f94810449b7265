// The uploads panel: the queue's items with their progress, shown at the
// bottom corner while the queue holds any item. It folds to its header
// once every upload is done, and the frame keeps its content above it.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import ChevronDown from "lucide-react/icons/chevron-down";
import ChevronUp from "lucide-react/icons/chevron-up";
import RotateCw from "lucide-react/icons/rotate-cw";
import X from "lucide-react/icons/x";
import { useTranslation } from "react-i18next";
import { formatBytes, isolateName, type Language } from "../format/format";
import type { UploadDestination, UploadFolder } from "./defaultFolder";
import { isFinished, type UploadItem, type UploadQueue } from "./queue";
import { refusalText } from "./refusal";
import { Button, IconButton, TruncatedText } from "../ui/kit";
import "./uploads.css";

type T = (key: string, values?: Record<string, unknown>) => string;

export function destinationText(folder: UploadFolder, t: T): { text: string; warning: boolean } {
  const folderName = folder.folder?.name || folder.target.name || "";
  if (folder.status === "trashed") return { text: t("uploadFolder.trashed", { name: isolateName(folderName) }), warning: true };
  if (folder.status === "unavailable") return { text: t("uploadFolder.unavailable"), warning: true };
  const drive = folder.target.driveKind === "personal" ? t("uploadFolder.myFiles") : folder.target.driveName || "";
  let place: string;
  if (folderName) place = drive ? t("uploadFolder.inDrive", { folder: isolateName(folderName), drive: isolateName(drive) }) : isolateName(folderName);
  else place = isolateName(drive || t("uploadFolder.myFiles"));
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

// How far the panel reaches up from the window's foot, with a gap: the
// frame keeps its content (and the preview its viewer) above this line, so
// the panel never covers an action bar or a document.
const kInsetProperty = "--uploads-inset";
const kInsetGap = 8;

function useReservedInset(panel: RefObject<HTMLElement | null>, shown: boolean) {
  useLayoutEffect(() => {
    const el = panel.current;
    if (!shown || !el) return;
    const root = document.documentElement;
    const measure = () => root.style.setProperty(kInsetProperty, `${Math.max(0, window.innerHeight - el.getBoundingClientRect().top + kInsetGap)}px`);
    measure();
    const watch = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    watch?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      watch?.disconnect();
      window.removeEventListener("resize", measure);
      root.style.removeProperty(kInsetProperty);
    };
  }, [panel, shown]);
}

export function UploadsPanel({ queue, destination }: { queue: UploadQueue; destination: UploadDestination }) {
  const { t, i18n } = useTranslation();
  const lang: Language = i18n.language === "en" ? "en" : "ar";
  const items = useSyncExternalStore((l) => queue.subscribe(l), queue.snapshot);
  const folder = useSyncExternalStore((l) => destination.subscribe(l), destination.get);
  const finished = items.filter(isFinished).length;
  const failed = items.filter((i) => i.status === "failed").length;
  const allDone = items.length > 0 && finished === items.length;
  // The panel folds itself away once every upload is done (a failure
  // keeps it open, to be seen and retried) and opens again when a new one
  // starts; a choice of the user's holds until then.
  const folds = allDone && failed === 0;
  const [chosen, setChosen] = useState<boolean | null>(null);
  useEffect(() => setChosen(null), [folds]);
  const collapsed = chosen ?? folds;
  const panel = useRef<HTMLElement>(null);
  useReservedInset(panel, items.length > 0);
  if (items.length === 0) return null;
  const where = folder ? destinationText(folder, t as T) : null;
  return (
    <section ref={panel} className="uploads-panel" data-collapsed={collapsed} aria-label={t("uploads.title")} style={{ inlineSize: "min(380px, calc(100vw - 3rem))" }}>
      <header className="uploads-head">
        <div className="uploads-title">
          <h2>{allDone ? t("uploads.finished") : t("uploads.active", { done: finished, total: items.length })}</h2>
          {failed > 0 && <p className="uploads-failed">{t("uploads.failedCount", { count: failed })}</p>}
        </div>
        {finished > 0 && (
          <Button size="sm" variant="quiet" onPress={() => {
            queue.clearFinished();
            destination.set(null);
          }}>{t("uploads.clear")}</Button>
        )}
        <IconButton size="sm" label={collapsed ? t("uploads.expand") : t("uploads.collapse")} icon={collapsed ? ChevronUp : ChevronDown}
          aria-expanded={!collapsed} onPress={() => setChosen(!collapsed)} />
      </header>
      {where && <p className={where.warning ? "uploads-destination warning" : "uploads-destination"}>{where.text}</p>}
      {!collapsed && (
        <ul className="uploads-list">
          {items.map((item) => (
            <li key={item.id} data-status={item.status}>
              <TruncatedText className="name">{item.name}</TruncatedText>{" "}
              <span className="status">{statusText(item, lang, t as T)}</span>
              {!isFinished(item) && (
                <span className="uploads-bar" aria-hidden="true"><span style={{ inlineSize: `${(item.size > 0 ? Math.min(1, item.sent / item.size) : 0) * 100}%` }} /></span>
              )}
              <span className="uploads-actions">
                {!isFinished(item) && <IconButton size="sm" label={t("uploads.cancel", { name: item.name })} icon={X} onPress={() => queue.cancel(item.id)} />}
                {(item.status === "failed" || item.status === "canceled") && <IconButton size="sm" label={t("uploads.retry", { name: item.name })} icon={RotateCw} onPress={() => queue.retry(item.id)} />}
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// The full-window preview overlay: one file at a time from the list it was
// opened from, the viewer the preview rules choose, the keys, and the
// editors in place of the viewer.
import { Button, Chip } from "../../ui/kit";
import { Name } from "../../ui/Name";
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { editedFileKeys } from "../../state/queries/refresh";
import { useWindowEvent } from "../../ui/hooks";
import { formatBytes, showControls, type Language } from "../../format/format";
import { useNow, usePreview } from "../data";
import type { Item } from "../rules";
import { OfficeEditor } from "../editors/OfficeEditor";
import { TextEditor } from "../editors/TextEditor";
import { hasUploader } from "../uploadSeam";
import { copyItemLink } from "../../sharing/copyItemLink";
import { chooseViewer, directionOf, keyAction, kSlowMs, neighbour, position, type Reason } from "./rules";
import { ImageViewer, TextViewer, type Zoomable } from "./viewers";

const PdfView = lazy(() => import("./PdfView"));

export interface OverlayProps {
  namespaceId: string;
  items: Item[];
  id: string;
  navigation?: boolean;
  onClose: () => void;
  onChange?: (id: string) => void;
  onDownload?: (item: Item) => void;
}

function isField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable;
}

export function Overlay({ namespaceId, items, id, navigation = true, onClose, onChange, onDownload }: OverlayProps) {
  const { t, i18n } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const current = items.find((i) => i.id === id) ?? items[0]!;
  const [editor, setEditor] = useState<"text" | "office" | null>(null);
  const [linkNote, setLinkNote] = useState<{ id: string; key: "itemLink.copied" | "itemLink.copyFailed" } | null>(null);
  const zoomable = useRef<Zoomable>(null);
  const where = position(items, current.id);

  useEffect(() => {
    void app.api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/opened", { params: { namespaceId, nodeId: current.id } }).catch(() => undefined);
    setEditor(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current.id]);

  const move = (offset: number) => {
    const next = navigation ? neighbour(items, current.id, offset) : null;
    if (next) onChange?.(next.id);
    return next !== null;
  };
  const closeEditor = () => {
    setEditor(null);
    for (const queryKey of editedFileKeys) queries.removeQueries({ queryKey });
  };

  useWindowEvent("keydown", (e) => {
    if (e.defaultPrevented || e.isComposing) return;
    const action = keyAction(e, directionOf(i18n.language));
    if (!action) return;
    if (action === "close") {
      if (editor === "text") return;
      e.preventDefault();
      if (editor === "office") closeEditor();
      else onClose();
      return;
    }
    if (editor || isField(e.target)) return;
    if (action === "previous" || action === "next") {
      if (move(action === "next" ? 1 : -1)) e.preventDefault();
      return;
    }
    e.preventDefault();
    zoomable.current?.zoom(action);
  });

  const preview = usePreview(namespaceId, current.id);
  const record = preview.data;
  const canDownload = record?.canDownload !== false;
  const editable = record?.edit === "available" && (record.editor !== "text" || (hasUploader() && Boolean(current.parentId)));

  return (
    <div className="overlay" role="dialog" aria-modal="true" aria-label={showControls(current.name)} data-testid="preview-overlay">
      <header className="overlay-header">
        <span className="overlay-name" data-testid="preview-name"><Name>{current.name}</Name></span>
        {where && where.count > 1 && !editor ? <span data-testid="preview-position">{t("viewer.position", { index: where.index, count: where.count })}</span> : null}
        {!editor && navigation ? (
          <>
            <Button size="sm" onPress={() => move(-1)}>{t("viewer.previous")}</Button>
            <Button size="sm" onPress={() => move(1)}>{t("viewer.next")}</Button>
          </>
        ) : null}
        {editor === "office" ? <Button size="sm" onPress={closeEditor}>{t("viewer.editor.close")}</Button> : null}
        {!editor ? (
          <>
            {record && !canDownload ? <Chip>{t("viewer.viewOnly")}</Chip> : null}
            {editable ? <Button size="sm" onPress={() => setEditor(record.editor === "text" ? "text" : "office")}>{t("viewer.edit")}</Button> : null}
            {canDownload && onDownload ? <Button size="sm" onPress={() => onDownload(current)}>{t("viewer.download")}</Button> : null}
            <Button size="sm" data-testid="preview-copy-link" onPress={() => void copyItemLink(app.api, namespaceId, current.id).then((ok) => setLinkNote({ id: current.id, key: ok ? "itemLink.copied" : "itemLink.copyFailed" }))}>
              {t(linkNote?.id === current.id ? linkNote.key : "itemLink.copy")}
            </Button>
            <Button size="sm" variant="primary" onPress={onClose}>{t("viewer.close")}</Button>
          </>
        ) : null}
      </header>
      <div className="overlay-body">
        {editor === "text" && record ? (
          <TextEditor namespaceId={namespaceId} item={current} preview={record} onClose={closeEditor} />
        ) : editor === "office" ? (
          <OfficeEditor namespaceId={namespaceId} item={current} onClose={closeEditor} onSeePlans={() => { onClose(); app.navigate({ name: "billing" }); }} />
        ) : (
          <ViewerBody key={current.id} item={current} namespaceId={namespaceId} zoomable={zoomable} onClose={onClose} onDownload={canDownload && onDownload ? () => onDownload(current) : undefined} lang={i18n.language === "en" ? "en" : "ar"} />
        )}
      </div>
    </div>
  );
}

function ViewerBody({ item, namespaceId, zoomable, onClose, onDownload, lang }: {
  item: Item; namespaceId: string; zoomable: React.RefObject<Zoomable | null>; onClose: () => void; onDownload: (() => void) | undefined; lang: Language;
}) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const preview = usePreview(namespaceId, item.id);
  const [failure, setFailure] = useState<{ revision: string; reason: Reason } | null>(null);
  const [preparingSince] = useState(Date.now);
  const record = preview.data;
  const choice = record ? chooseViewer(record, item.name) : null;
  const now = useNow(choice?.viewer === "preparing", 1000);
  const revision = record?.revisionId ?? item.revision?.id ?? "";
  const fail = (reason: Reason) => setFailure({ revision, reason });
  const instead = onDownload ? <Button onPress={onDownload}>{t("viewer.downloadInstead")}</Button> : null;
  // The limit goes into the too-large text; a record without one says the
  // file is too large, as for too many blocks, rather than show an empty gap.
  const reasonText = (reason: Reason, limit: number | undefined) => {
    if (reason !== "tooLarge") return t(`viewer.reasons.${reason}`);
    return limit && limit > 0 ? t("viewer.reasons.tooLarge", { limit: formatBytes(lang, limit) }) : t("viewer.reasons.tooManyBlocks");
  };
  const unavailable = (reason: Reason, retry?: () => void, limit?: number) => (
    <div className="viewer-state" data-testid="preview-unavailable">
      <h2>{t("viewer.cantPreview")}</h2>
      <p data-testid="preview-reason">{reasonText(reason, limit)}</p>
      {retry ? <Button variant="primary" onPress={retry}>{t("viewer.tryAgain")}</Button> : null}
      {instead}
      {reason === "notEntitled" && app.route.name !== "notFound" ? <Button onPress={() => app.navigate({ name: "billing" })}>{t("viewer.seePlans")}</Button> : null}
    </div>
  );

  if (preview.isPending) return <div className="viewer-state"><span className="spinner" />{t("viewer.loading")}</div>;
  if (!record) return unavailable("failed", () => void preview.refetch());
  if (failure && failure.revision === revision) return unavailable(failure.reason);
  switch (choice!.viewer) {
    case "preparing":
      return (
        <div className="viewer-state" data-testid="preview-preparing">
          <span className="spinner" />
          <p>{t("viewer.preparing")}</p>
          <p>{t(now - preparingSince >= kSlowMs ? "viewer.preparingSlow" : "viewer.preparingBody")}</p>
          {instead}
        </div>
      );
    case "unavailable":
      return unavailable(choice!.reason, undefined, record.maxBytes);
    case "image":
      return <ImageViewer ref={zoomable} preview={record} jpeg={choice!.jpeg} name={item.name} onFail={fail} />;
    case "pdf":
      return (
        <Suspense fallback={<div className="viewer-state"><span className="spinner" />{t("viewer.loading")}</div>}>
          <PdfView ref={zoomable} url={record.previewUrl!} onFail={() => fail("failed")} onClose={onClose} />
        </Suspense>
      );
    case "text": {
      const c = choice as Extract<typeof choice, { viewer: "text" }>;
      const format = c.format === "code" ? { format: "code" as const, language: c.language } : { format: c.format };
      return <TextViewer preview={record} format={format} onFail={fail} />;
    }
    default: {
      const media = choice!.viewer;
      return media === "video" ? (
        <video src={record.previewUrl} poster={record.posterUrl} controls preload="metadata" playsInline onError={() => fail("cantPlay")} />
      ) : (
        <audio src={record.previewUrl} controls preload="metadata" onError={() => fail("cantPlay")} />
      );
    }
  }
}

// The image and text viewers of the preview overlay. Service values and
// texts reach the DOM as text nodes; HTML comes only from the sanitized
// Markdown renderer and the highlighter, both loaded on first use.
import { Button } from "../../ui/kit";
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type WheelEvent } from "react";
import { useTranslation } from "react-i18next";
import { formatBytes, formatNumber, type Language } from "../../format/format";
import { PreviewTextError, usePreviewText } from "../data";
import { fitScale, kFitMargin, kHighlightLimit, reasonOfStatus, truncation, zoomStep, type PreviewRecord, type Reason } from "./rules";

export interface Zoomable {
  zoom(action: "zoomIn" | "zoomOut" | "fit"): void;
}

export const ImageViewer = forwardRef<Zoomable, { preview: PreviewRecord; jpeg: boolean; name: string; onFail: (r: Reason) => void }>(
  function ImageViewer({ preview, jpeg, name, onFail }, ref) {
    const { t, i18n } = useTranslation();
    const [rendition, setRendition] = useState(jpeg);
    const [mode, setMode] = useState<"fit" | "scale">("fit");
    const [scale, setScale] = useState(1);
    const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);
    const area = useRef<HTMLDivElement>(null);
    const box = area.current ? { width: area.current.clientWidth - kFitMargin, height: area.current.clientHeight - kFitMargin } : { width: 0, height: 0 };
    const shown = mode === "fit" && natural ? fitScale(natural, box) : scale;
    const zoom = (action: "zoomIn" | "zoomOut" | "fit") => {
      if (action === "fit") {
        setMode(mode === "fit" ? "scale" : "fit");
        setScale(1);
        return;
      }
      setMode("scale");
      setScale(zoomStep(shown, action === "zoomIn" ? 1 : -1));
    };
    useImperativeHandle(ref, () => ({ zoom }));
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      zoom(e.deltaY < 0 ? "zoomIn" : "zoomOut");
    };
    const src = preview.previewUrl! + (rendition ? "&as=jpeg" : "");
    const lang = (i18n.language === "en" ? "en" : "ar") as Language;
    return (
      <div className="image-viewer">
        <div className="toolbar">
          <Button size="sm" onPress={() => zoom("zoomOut")}>{t("viewer.zoomOut")}</Button>
          <span data-testid="zoom-level">{t("viewer.percent", { percent: formatNumber(lang, Math.round(shown * 100)) })}</span>
          <Button size="sm" onPress={() => zoom("zoomIn")}>{t("viewer.zoomIn")}</Button>
          <Button size="sm" onPress={() => zoom("fit")}>{t(mode === "fit" ? "viewer.actualSize" : "viewer.fitToScreen")}</Button>
        </div>
        <div ref={area} className="image-area" dir="ltr" onWheel={onWheel} onDoubleClick={() => { setMode("fit"); }}>
          <img
            key={src}
            src={src}
            alt={name}
            data-testid="preview-image"
            style={{ visibility: natural ? "visible" : "hidden", transform: `scale(${shown})` }}
            onLoad={(e) => setNatural({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
            onError={() => {
              if (!rendition) setRendition(true);
              else onFail("failed");
            }}
          />
        </div>
      </div>
    );
  },
);

// The Markdown renderer and the highlighter, each loaded once on first use.
let markdownModule: Promise<typeof import("./markdown")> | null = null;
let highlightModule: Promise<typeof import("./highlight")> | null = null;
const loadMarkdown = () => (markdownModule ??= import("./markdown"));
const loadHighlight = () => (highlightModule ??= import("./highlight"));

type Format = { format: "markdown" } | { format: "code"; language: string } | { format: "plain" };

export function TextViewer({ preview, format, onFail }: { preview: PreviewRecord; format: Format; onFail: (r: Reason) => void }) {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const text = usePreviewText(preview.previewUrl);
  const [mode, setMode] = useState<"rendered" | "source">("rendered");
  const [rendering, setRendering] = useState<{ for: string; html: string } | null>(null);
  const body = text.data?.text ?? "";
  const long = format.format === "code" && body.length > kHighlightLimit;
  const wanted = text.data
    ? format.format === "markdown" && mode === "rendered" ? `md|${preview.previewUrl}` : format.format === "code" && !long ? `code|${format.language}|${preview.previewUrl}` : null
    : null;

  useEffect(() => {
    if (text.error) {
      const e = text.error instanceof PreviewTextError ? text.error : null;
      onFail(reasonOfStatus(e?.status, e?.code));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text.error]);

  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const work =
      format.format === "markdown"
        ? loadMarkdown().then((m) =>
            m.renderMarkdown(body, window.location.origin, {
              imageNotLoaded: (host) => t("viewer.markdown.imageNotLoaded", { host, interpolation: { escapeValue: false } }),
              openImage: t("viewer.markdown.openImage"),
            }),
          )
        : loadHighlight().then((m) => m.highlight(body, (format as { language: string }).language));
    void work.then((html) => live && setRendering({ for: wanted, html }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wanted]);

  if (text.isPending) return <div className="viewer-state">{t("viewer.loading")}</div>;
  if (!text.data) return null;
  const cut = truncation({ ...preview, truncated: Boolean(preview.truncated) || text.data.truncated });
  const encoding = text.data.encoding && text.data.encoding.toLowerCase() !== "utf-8" ? text.data.encoding : null;
  const ready = rendering && rendering.for === wanted ? rendering.html : null;
  return (
    <div className="text-viewer">
      <div className="text-bar" data-testid="text-bar">
        {cut ? <span>{t("viewer.text.truncated", { shown: formatBytes(lang, cut.shown), total: formatBytes(lang, cut.total) })}</span> : null}
        {long ? <span>{t("viewer.text.plainBecauseLarge")}</span> : null}
        {format.format === "markdown" ? (
          <Button size="sm" onPress={() => setMode(mode === "rendered" ? "source" : "rendered")}>
            {t(mode === "rendered" ? "viewer.text.source" : "viewer.text.formatted")}
          </Button>
        ) : null}
        {encoding ? <span>{t("viewer.text.encoding", { encoding })}</span> : null}
      </div>
      {format.format === "markdown" && mode === "rendered" ? (
        ready !== null ? <div className="markdown" dir="auto" data-testid="markdown" dangerouslySetInnerHTML={{ __html: ready }} /> : null
      ) : format.format === "code" ? (
        ready !== null ? (
          <pre dir="ltr" className="code hljs" data-testid="code"><code dangerouslySetInnerHTML={{ __html: ready }} /></pre>
        ) : (
          <pre dir="ltr" className="code" data-testid="code">{body}</pre>
        )
      ) : (
        <pre dir={format.format === "markdown" ? "auto" : "auto"} className="plain" data-testid="plain">{body}</pre>
      )}
    </div>
  );
}

// The PDF viewer, loaded on first use: ranged loading in chunks of 256 KiB
// with no fetching ahead, resources from the embedded "/pdfjs/" folders, and
// no document scripting or XFA, so a shared document's JavaScript never
// runs. Links in documents go to the opener, never into the page.
import { Button, NumberField, SearchField } from "../../ui/kit";
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import * as pdfjs from "pdfjs-dist";
import { EventBus, PDFFindController, PDFLinkService, PDFViewer } from "pdfjs-dist/web/pdf_viewer.mjs";
import "pdfjs-dist/web/pdf_viewer.css";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { useDriveApp } from "../../state/context";
import type { Zoomable } from "./viewers";

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

const kChunk = 262_144;

// A page number reads as typed, without grouping.
const kPageDigits: Intl.NumberFormatOptions = { useGrouping: false };

// `onClose` closes the viewer: Escape in the find box does that at once, as
// it does anywhere else in the viewer, rather than only clearing the box.
const PdfView = forwardRef<Zoomable, { url: string; onFail: () => void; onClose: () => void }>(function PdfView({ url, onFail, onClose }, ref) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const container = useRef<HTMLDivElement>(null);
  const viewerRef = useRef<PDFViewer | null>(null);
  const busRef = useRef<EventBus | null>(null);
  const [pages, setPages] = useState(0);
  const [page, setPage] = useState(1);
  const [scale, setScale] = useState(1);
  const [query, setQuery] = useState("");
  const [matches, setMatches] = useState<{ current: number; total: number } | null>(null);

  useEffect(() => {
    const box = container.current!;
    const bus = new EventBus();
    const links = new PDFLinkService({ eventBus: bus });
    const find = new PDFFindController({ eventBus: bus, linkService: links });
    const viewer = new PDFViewer({ container: box, eventBus: bus, linkService: links, findController: find });
    links.setViewer(viewer);
    viewerRef.current = viewer;
    busRef.current = bus;
    bus.on("pagesinit", () => {
      viewer.currentScaleValue = "page-width";
    });
    bus.on("pagechanging", (e: { pageNumber: number }) => setPage(e.pageNumber));
    bus.on("scalechanging", (e: { scale: number }) => setScale(e.scale));
    bus.on("updatefindmatchescount", (e: { matchesCount: { current: number; total: number } }) => setMatches(e.matchesCount));
    bus.on("updatefindcontrolstate", (e: { matchesCount: { current: number; total: number } }) => setMatches(e.matchesCount));
    const task = pdfjs.getDocument({
      url,
      rangeChunkSize: kChunk,
      disableAutoFetch: true,
      disableStream: true,
      cMapUrl: "/pdfjs/cmaps/",
      cMapPacked: true,
      standardFontDataUrl: "/pdfjs/standard_fonts/",
      wasmUrl: "/pdfjs/wasm/",
      iccUrl: "/pdfjs/iccs/",
      enableXfa: false,
    });
    let live = true;
    task.promise.then(
      (doc) => {
        if (!live) return;
        viewer.setDocument(doc);
        links.setDocument(doc, null);
        setPages(doc.numPages);
      },
      () => live && onFail(),
    );
    // Document links open outside the page.
    const onClick = (e: MouseEvent) => {
      const a = (e.target as Element | null)?.closest?.("a[href]");
      if (!a) return;
      const href = a.getAttribute("href") ?? "";
      if (href.startsWith("#")) return;
      e.preventDefault();
      if (/^(https?:|mailto:)/i.test(href)) void app.openExternal(href);
    };
    box.addEventListener("click", onClick, true);
    return () => {
      live = false;
      box.removeEventListener("click", onClick, true);
      void task.destroy();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [url]);

  const wholePage = useRef(false);
  useImperativeHandle(ref, () => ({
    zoom(action) {
      const viewer = viewerRef.current;
      if (!viewer) return;
      if (action === "fit") {
        wholePage.current = !wholePage.current;
        viewer.currentScaleValue = wholePage.current ? "page-fit" : "page-width";
      } else if (action === "zoomIn") viewer.increaseScale();
      else viewer.decreaseScale();
    },
  }));

  const search = (text: string, again: boolean, previous = false) => {
    busRef.current?.dispatch("find", {
      source: null, type: again ? "again" : "", query: text, caseSensitive: false, entireWord: false,
      highlightAll: true, findPrevious: previous, matchDiacritics: false,
    });
  };
  // The field keeps the number within the document and drops what is
  // left without Enter, showing the current page again.
  const goTo = (n: number) => {
    const viewer = viewerRef.current;
    if (Number.isNaN(n) || !viewer || pages === 0) return;
    viewer.currentPageNumber = Math.min(pages, Math.max(1, n));
  };
  const onFindKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
      return;
    }
    if (e.key === "Enter" && query) search(query, true, e.shiftKey);
  };

  return (
    <div className="pdf-viewer" data-testid="pdf-viewer">
      <div className="toolbar">
        <Button size="sm" onPress={() => viewerRef.current && (viewerRef.current.currentPageNumber = Math.max(1, page - 1))}>{t("viewer.previous")}</Button>
        <Button size="sm" onPress={() => viewerRef.current && (viewerRef.current.currentPageNumber = Math.min(pages, page + 1))}>{t("viewer.next")}</Button>
        <NumberField label={t("viewer.pdf.page")} inline dropOnBlur value={page} minValue={1} maxValue={Math.max(1, pages)} step={1}
          formatOptions={kPageDigits} isDisabled={pages === 0} onChange={goTo} />
        <span data-testid="pdf-pages">{t("viewer.pdf.of", { count: pages })}</span>
        <Button size="sm" onPress={() => viewerRef.current?.decreaseScale()}>{t("viewer.zoomOut")}</Button>
        <span>{t("viewer.percent", { percent: Math.round(scale * 100) })}</span>
        <Button size="sm" onPress={() => viewerRef.current?.increaseScale()}>{t("viewer.zoomIn")}</Button>
        <Button size="sm" onPress={() => viewerRef.current && (viewerRef.current.currentScaleValue = "page-width")}>{t("viewer.pdf.fitWidth")}</Button>
        <Button size="sm" onPress={() => viewerRef.current && (viewerRef.current.currentScaleValue = "page-fit")}>{t("viewer.pdf.fitPage")}</Button>
        <SearchField
          label={t("viewer.pdf.find")}
          labelHidden
          clearLabel={t("viewer.pdf.clearFind")}
          value={query}
          onChange={(text) => {
            setQuery(text);
            search(text, false);
          }}
          onKeyDown={onFindKey}
        />
        <Button size="sm" isDisabled={!query} onPress={() => search(query, true, true)}>{t("viewer.pdf.findPrevious")}</Button>
        <Button size="sm" isDisabled={!query} onPress={() => search(query, true)}>{t("viewer.pdf.findNext")}</Button>
        {query ? (
          <span data-testid="pdf-matches">
            {matches && matches.total > 0 ? t("viewer.pdf.matches", { current: matches.current, total: matches.total }) : t("viewer.pdf.noMatches")}
          </span>
        ) : null}
      </div>
      {/* The document takes the room the toolbar leaves, however many rows it wraps to. */}
      <div className="pdf-stage">
        <div ref={container} className="pdf-container">
          <div className="pdfViewer" />
        </div>
      </div>
    </div>
  );
});

export default PdfView;

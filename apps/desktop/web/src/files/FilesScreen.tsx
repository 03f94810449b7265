// The `files` screen: one folder of the current drive with its breadcrumb,
// every page of its listing in a virtual grid or list in the account's
// order, new folder, uploads (the Upload button and a drop onto the
// listing), rename, move, delete to the trash, downloads, the scope and tag
// filters, the keyboard commands, an item's details and the preview overlay.
import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { childrenKeys, nodeKeys, tagsQuery } from "../state/queries/files";
import { ErrorPageFor } from "../ui/ErrorPage";
import { numberLocale, type Language } from "../format/format";
import type { Route } from "../routes/routes";
import { errorMessage } from "../api/errors";
import { DeleteDialog, MoveDialog, NameDialog } from "./dialogs";
import { copyItems, refreshLists, setMark, type Mark } from "./listData";
import { archiveChoice, starChoice } from "./lists";
import { MarkBanner, type MarkOutcome } from "./RowList";
import { fetchNode, rootOf, useChildren, useDriveTags, useScreenDrive } from "./data";
import { DetailsPanel } from "./details/DetailsPanel";
import { downloadSelection } from "./downloads";
import { Overlay } from "./preview/Overlay";
import { addTagFilter, breadcrumb, isReadOnly, kMaxTagFilter, type Item, type Scope } from "./rules";
import { useFilePreferences } from "./filePreferences";
import { ItemList } from "./ItemList";
import type { FileCommand } from "./keys";
import { ListControls } from "./ListControls";
import { ShortcutList } from "./ShortcutList";
import { useFileKeys } from "./useFileKeys";
import { FileRequestDialog } from "../sharing/FileRequestDialog";
import { BulkShareDialog } from "../sharing/BulkShareDialog";
import { ShareDialog } from "../sharing/ShareDialog";
import { DropZone, UploadButton } from "../upload/FolderUpload";
import { Banner, Button, Checkbox, Chip, EmptyState, IconButton, Select, TruncatedText } from "../ui/kit";
import { Name } from "../ui/Name";
import FolderOpen from "lucide-react/icons/folder-open";
import SearchX from "lucide-react/icons/search-x";
import X from "lucide-react/icons/x";
import "./files.css";

type FilesRoute = Extract<Route, { name: "files" }>;
type Dialog = { kind: "newFolder" } | { kind: "rename"; item: Item } | { kind: "move" | "copy"; items: Item[] } | { kind: "delete"; items: Item[] } | { kind: "share"; item: Item } | { kind: "bulkShare"; items: Item[] } | { kind: "request"; item: Item } | null;

export function FilesScreen({ route }: { route: FilesRoute }) {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const app = useDriveApp();
  const queries = useQueryClient();
  const { drive, loading, failed: driveFailed, retry } = useScreenDrive(route.drive);
  const root = drive ? rootOf(drive) : undefined;
  const folderId = route.nodeId ?? root;
  const [showArchived, setShowArchived] = useState(route.archived ?? false);
  const [outcome, setOutcome] = useState<MarkOutcome | null>(null);
  const [tagFilter, setTagFilter] = useState<string[]>([]);
  const [chosenScope, setScope] = useState<Scope>("all");
  const [banner, setBanner] = useState<{ tone: "info" | "error"; text: string } | null>(null);
  const showFailure = (e: unknown) => {
    const m = errorMessage(e, numberLocale(lang));
    setBanner({ tone: "error", text: t(m.key, m.values) });
  };
  const { preferences, known: preferencesKnown, change: changePreferences } = useFilePreferences(showFailure);
  const readOnly = isReadOnly(typeof drive?.role === "string" ? drive.role : undefined);
  // "shared" is offered with write access only.
  const scope = readOnly && chosenScope === "shared" ? "all" : chosenScope;
  const driveTags = useDriveTags(drive?.id);
  // Chosen tags that no longer exist are dropped.
  const chosenTags = driveTags.data ? tagFilter.filter((id) => driveTags.data.items.some((tag) => tag.id === id)) : tagFilter;
  const listing = useChildren(drive?.id, preferencesKnown ? folderId : undefined, { tags: chosenTags, archived: showArchived, scope, sort: preferences.sort, order: preferences.order });
  const crumbs = useQuery({
    queryKey: nodeKeys.breadcrumb(drive?.id ?? "", folderId ?? ""),
    enabled: Boolean(drive && folderId && folderId !== root),
    staleTime: 60_000,
    queryFn: async ({ signal }) => breadcrumb(await fetchNode(app.api, drive!.id, folderId!, signal), root!, (id) => fetchNode(app.api, drive!.id, id, signal)),
  });
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [dialog, setDialog] = useState<Dialog>(null);
  const [previewId, setPreviewId] = useState<string | null>(null);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [shortcuts, setShortcuts] = useState(false);
  const [reveal, setReveal] = useState<{ id: string } | null>(null);
  const handled = useRef(new Set<string>());
  const picker = useRef<HTMLInputElement>(null);
  const items = useMemo(() => listing.items ?? [], [listing.items]);
  // A render reads only the rows on show: the lists below walk the folder
  // only when there is a selection or a preview.
  const chosen = useMemo(() => (selected.size === 0 ? [] : items.filter((i) => selected.has(i.id))), [items, selected]);
  const previewing = previewId !== null;
  // The commands need the drive, known only past the early returns below.
  const onCommand = useRef<(command: FileCommand) => void>(() => undefined);
  useFileKeys({ selected: chosen.length, writable: !readOnly }, (command) => onCommand.current(command));
  const files = useMemo(() => (previewing ? items.filter((i) => i.kind === "file") : []), [items, previewing]);

  // Route parameters act once, when their item is listed (in the whole
  // listing, so that later pages do not move a selection scrolled to).
  const listed = listing.query.data;
  useEffect(() => {
    if (!listed) return;
    const once = (key: string, id: string | undefined, act: (item: Item) => void) => {
      if (!id || handled.current.has(`${key}:${id}`)) return;
      const item = listed.find((i) => i.id === id);
      if (!item) return;
      handled.current.add(`${key}:${id}`);
      act(item);
    };
    once("select", route.select, (item) => {
      setSelected(new Set([item.id]));
      setReveal({ id: item.id });
    });
    once("preview", route.preview, (item) => item.kind === "file" && setPreviewId(item.id));
    once("share", route.share, (item) => setDialog({ kind: "share", item }));
  }, [listed, route.select, route.preview, route.share]);

  const refresh = () => {
    void queries.invalidateQueries({ queryKey: childrenKeys.drive(drive?.id ?? "") });
    void queries.invalidateQueries({ queryKey: tagsQuery(app.api, drive?.id).queryKey });
  };
  const open = (item: Item) => {
    if (item.kind === "folder") app.navigate({ name: "files", nodeId: item.id, ...(route.drive ? { drive: route.drive } : {}) });
    else setPreviewId(item.id);
  };
  const closePreview = () => {
    setPreviewId(null);
    if (route.preview) {
      const { preview: _gone, ...rest } = route;
      app.navigate(rest, { replace: true });
    }
  };

  if (loading) return <section className="screen" data-screen="files"><p>{t("files.loading")}</p></section>;
  if (driveFailed || !drive) return <ErrorPageFor error={null} onRetry={retry} />;
  if (listing.query.isError) return <ErrorPageFor error={listing.query.error} onRetry={() => void listing.query.refetch()} />;

  const mark = async (kind: Mark, on: boolean) => {
    const targets = chosen.map((i) => ({ ...i, namespaceId: drive.id }));
    try {
      const summary = await setMark(app.api, drive.organizationId, kind, targets, on);
      setOutcome({ mark: kind, on, items: targets, summary });
    } catch {
      setOutcome({ mark: kind, on, items: targets, summary: { total: targets.length, done: 0, unchanged: 0, failed: targets.length, reasons: [["error", targets.length]] } });
    }
    refreshLists(queries);
  };
  const star = starChoice(chosen);
  const archive = archiveChoice(chosen);
  const download = async (what: Item[]) => {
    setBanner(null);
    try {
      const done = await downloadSelection(app.api, drive.id, what);
      if (done.kind === "zip") {
        setBanner(done.infectedSkipped > 0
          ? { tone: "error", text: t("downloads.infected", { count: done.infectedSkipped }) }
          : { tone: "info", text: t("downloads.started") });
      }
    } catch (e) {
      const m = errorMessage(e, numberLocale(lang));
      setBanner({ tone: "error", text: t("downloads.failed", { name: what.length === 1 ? what[0]!.name : what.map((i) => i.name).join(", "), message: t(m.key, m.values) }) });
    }
  };
  const uploadPlace = !readOnly && folderId ? { namespaceId: drive.id, parentId: folderId } : null;
  const detailsItem = detailsId ? items.find((i) => i.id === detailsId) : undefined;
  const toggle = (id: string) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelected(next);
  };
  onCommand.current = (command) => {
    const one = chosen[0];
    switch (command) {
      case "selectAll": return setSelected(new Set(items.map((i) => i.id)));
      case "clear": return setSelected(new Set());
      case "open": return one && open(one);
      case "rename": return one && setDialog({ kind: "rename", item: one });
      case "delete": return setDialog({ kind: "delete", items: chosen });
      case "download": return void download(chosen);
      // Starring is offered with write access, as in the selection bar.
      case "star": return readOnly ? undefined : void mark("favorite", star === "star");
      case "newFolder": return setDialog({ kind: "newFolder" });
      case "upload": return picker.current?.click();
      case "help": return setShortcuts(true);
    }
  };

  return (
    <section className="screen files-screen" data-screen="files">
      <nav className="breadcrumb" aria-label={t("files.path")} data-testid="breadcrumb">
        <Button variant="quiet" size="sm" onPress={() => app.navigate({ name: "files", ...(route.drive ? { drive: route.drive } : {}) })}><TruncatedText>{drive.kind === "personal" || !drive.name ? t("files.root") : drive.name}</TruncatedText></Button>
        {(crumbs.data ?? []).map((c) => (
          <span key={c.id} className="breadcrumb-step">
            <span aria-hidden="true" className="breadcrumb-sep">{" / "}</span>
            <Button variant="quiet" size="sm" onPress={() => app.navigate({ name: "files", nodeId: c.id, ...(route.drive ? { drive: route.drive } : {}) })}><TruncatedText>{c.name}</TruncatedText></Button>
          </span>
        ))}
      </nav>
      <header className="files-header">
        <h1>{t("files.title")}</h1>
        {readOnly ? <Chip>{t("files.viewOnly")}</Chip> : <Button onPress={() => setDialog({ kind: "newFolder" })}>{t("files.newFolder")}</Button>}
        {uploadPlace ? <UploadButton place={uploadPlace} picker={picker} /> : null}
        <Checkbox isSelected={showArchived} onChange={setShowArchived}>{t("archive.showArchived")}</Checkbox>
        {listing.items !== undefined ? <span data-testid="item-count">{t("files.count", { count: items.length })}</span> : null}
      </header>
      {chosen.length > 0 ? (
        <div className="selection-bar" data-testid="selection-bar">
          <span>{t("files.selected", { count: chosen.length })}</span>
          <Button size="sm" onPress={() => void download(chosen)}>{chosen.length === 1 && chosen[0]!.kind === "file" ? t("downloads.download") : t("downloads.zip")}</Button>
          {chosen.length === 1 ? <Button size="sm" onPress={() => setDetailsId(chosen[0]!.id)}>{t("itemDetails.open")}</Button> : null}
          {!readOnly && chosen.length === 1 ? <Button size="sm" onPress={() => setDialog({ kind: "rename", item: chosen[0]! })}>{t("files.rename")}</Button> : null}
          {!readOnly ? <Button size="sm" onPress={() => setDialog({ kind: "move", items: chosen })}>{t("files.move")}</Button> : null}
          {!readOnly ? <Button size="sm" onPress={() => setDialog({ kind: "copy", items: chosen })}>{t("lists.copy")}</Button> : null}
          {!readOnly ? <Button size="sm" onPress={() => void mark("favorite", star === "star")}>{t(`lists.${star}`)}</Button> : null}
          {!readOnly ? <Button size="sm" onPress={() => void mark("archive", archive === "archive")}>{t(`lists.${archive}`)}</Button> : null}
          {!readOnly ? <Button size="sm" variant="danger" onPress={() => setDialog({ kind: "delete", items: chosen })}>{t("files.delete")}</Button> : null}
          {!readOnly ? <Button size="sm" onPress={() => setDialog(chosen.length === 1 ? { kind: "share", item: chosen[0]! } : { kind: "bulkShare", items: chosen })}>{t("files.share")}</Button> : null}
          {!readOnly && chosen.length === 1 && chosen[0]!.kind === "folder" ? <Button size="sm" onPress={() => setDialog({ kind: "request", item: chosen[0]! })}>{t("files.requestFiles")}</Button> : null}
          <IconButton size="sm" label={t("files.clear")} icon={X} onPress={() => setSelected(new Set())} />
        </div>
      ) : null}
      {outcome ? <MarkBanner outcome={outcome} organizationId={drive.organizationId} onUndone={() => setOutcome(null)} /> : null}
      <ListControls
        scope={scope}
        onScope={setScope}
        writable={!readOnly}
        preferences={preferences}
        onChange={changePreferences}
        onShortcuts={() => setShortcuts(true)}
      />
      <TagFilter
        tags={driveTags.data?.items ?? []}
        chosen={chosenTags}
        onChange={setTagFilter}
      />
      {banner ? <div data-testid="files-banner"><Banner tone={banner.tone === "error" ? "danger" : "info"}>{banner.text}</Banner></div> : null}
      <div className={detailsItem ? "files-body with-details" : "files-body"}>
      <DropZone place={uploadPlace}>
        {listing.items === undefined ? <p>{t("files.loading")}</p> : items.length === 0 && (chosenTags.length > 0 || scope !== "all") ? (
          <div data-testid="files-no-match">
            <EmptyState icon={SearchX} title={t("files.noMatch")} action={
              <Button onPress={() => {
                setTagFilter([]);
                setScope("all");
              }}>{t("files.showAll")}</Button>
            } />
          </div>
        ) : items.length === 0 ? (
          <div data-testid="files-empty">
            <EmptyState icon={FolderOpen} title={t("files.empty")}>{t(readOnly ? "files.viewOnlyHint" : "files.emptyHint")}</EmptyState>
          </div>
        ) : (
          <ItemList key={preferences.view} items={items} view={preferences.view} selected={selected} onToggle={toggle} onOpen={open} reveal={reveal} />
        )}
      </DropZone>
      {detailsItem ? (
        <DetailsPanel key={detailsItem.id} namespaceId={drive.id} item={detailsItem} readOnly={readOnly} onChanged={refresh} onClose={() => setDetailsId(null)} />
      ) : null}
      </div>
      {dialog?.kind === "newFolder" ? (
        <NameDialog
          title={t("files.newFolder")}
          label={t("files.folderName")}
          action={t("files.create")}
          initial=""
          onCancel={() => setDialog(null)}
          onSubmit={async (name) => {
            await app.api.check(app.api.POST("/v1/namespaces/{namespaceId}/folders", { params: { namespaceId: drive.id }, body: { id: crypto.randomUUID(), parentId: folderId, name } }));
            setDialog(null);
            refresh();
          }}
        />
      ) : null}
      {dialog?.kind === "rename" ? (
        <NameDialog
          title={t("files.rename")}
          label={t("files.newName")}
          action={t("files.save")}
          initial={dialog.item.name}
          onCancel={() => setDialog(null)}
          onSubmit={async (name) => {
            await app.api.check(app.api.PATCH("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId: drive.id, nodeId: dialog.item.id }, body: { ifVersion: dialog.item.version, name } }));
            setDialog(null);
            refresh();
          }}
        />
      ) : null}
      {dialog?.kind === "copy" ? (
        <MoveDialog
          items={dialog.items}
          title={t("lists.copyTo")}
          action={t("lists.copy")}
          folders={[{ id: folderId!, name: crumbs.data?.at(-1)?.name ?? (drive.name || t("files.root")) }, ...items.filter((i) => i.kind === "folder" && !selected.has(i.id))]}
          parent={null}
          onCancel={() => setDialog(null)}
          onSubmit={async (parentId) => {
            await copyItems(app.api, drive.id, dialog.items, parentId);
            setDialog(null);
            setSelected(new Set());
            refresh();
          }}
        />
      ) : null}
      {dialog?.kind === "move" ? (
        <MoveDialog
          items={dialog.items}
          folders={items.filter((i) => i.kind === "folder" && !selected.has(i.id))}
          parent={crumbs.data && crumbs.data.length > 1 ? crumbs.data[crumbs.data.length - 2]! : folderId !== root ? { id: root!, name: drive.name || t("files.root") } : null}
          onCancel={() => setDialog(null)}
          onSubmit={async (parentId) => {
            for (const item of dialog.items) {
              await app.api.check(app.api.PATCH("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId: drive.id, nodeId: item.id }, body: { ifVersion: item.version, parentId } }));
            }
            setDialog(null);
            setSelected(new Set());
            refresh();
          }}
        />
      ) : null}
      {dialog?.kind === "delete" ? (
        <DeleteDialog
          namespaceId={drive.id}
          items={dialog.items}
          retentionDays={typeof drive.trashRetentionDays === "number" ? drive.trashRetentionDays : null}
          onCancel={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            setSelected(new Set());
            refresh();
          }}
        />
      ) : null}
      {dialog?.kind === "share" ? <ShareDialog namespaceId={drive.id} organizationId={drive.organizationId} item={dialog.item} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === "bulkShare" ? <BulkShareDialog organizationId={drive.organizationId} items={dialog.items.map((i) => ({ ...i, namespaceId: drive.id }))} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === "request" ? <FileRequestDialog target={{ namespaceId: drive.id, folder: dialog.item }} organizationId={drive.organizationId} onClose={() => setDialog(null)} /> : null}
      {shortcuts ? <ShortcutList onClose={() => setShortcuts(false)} /> : null}
      {previewId && files.some((f) => f.id === previewId) ? (
        <Overlay namespaceId={drive.id} items={files} id={previewId} onChange={setPreviewId} onClose={closePreview} />
      ) : null}
    </section>
  );
}

// The tags the listing must carry, at most five of them.
function TagFilter({ tags, chosen, onChange }: { tags: Array<{ id: string; name: string }>; chosen: string[]; onChange: (next: string[]) => void }) {
  const { t } = useTranslation();
  if (tags.length === 0 && chosen.length === 0) return null;
  const full = chosen.length >= kMaxTagFilter;
  return (
    <div className="tag-filter" data-testid="tag-filter">
      {chosen.map((id) => {
        const name = tags.find((tag) => tag.id === id)?.name ?? id;
        return (
          <span key={id} className="tag-chip">
            <Chip><Name>{name}</Name></Chip>
            <IconButton size="sm" label={t("tagFilter.remove", { name })} icon={X} onPress={() => onChange(chosen.filter((x) => x !== id))} />
          </span>
        );
      })}
      <Select
        label={t("tagFilter.label")}
        options={[{ key: "", text: t("tagFilter.any") }, ...tags.filter((tag) => !chosen.includes(tag.id)).map((tag) => ({ key: tag.id, text: tag.name }))]}
        value=""
        isDisabled={full}
        onChange={(key) => {
          const next = addTagFilter(chosen, key);
          if (next) onChange(next);
        }}
      />
      {full ? <span role="status">{t("tagFilter.limit")}</span> : null}
    </div>
  );
}

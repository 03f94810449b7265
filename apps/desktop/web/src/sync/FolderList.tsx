// One folder's listing, page by page, in the choice of what syncs; each
// loaded page is recorded into the drive's tree. `Preload` loads the first
// page without showing it.
import { useEffect, useRef, useState } from "react";
import { useInfiniteQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { syncFoldersQuery } from "../state/queries/sync";
import { useFormats } from "../ui/desktopParts";
import { folderState, type FolderTree, type ListedFolder } from "./chooseTree";
import { ChevronIcon, FolderIcon } from "../ui/icons";

export type Record_ = (namespaceId: string, folderId: string, folders: ListedFolder[], size: number | undefined) => void;

export function useListing(namespaceId: string, folderId: string, record: Record_) {
  const { api } = useDriveApp();
  const q = useInfiniteQuery(syncFoldersQuery(api, namespaceId, folderId));
  const pages = q.data?.pages;
  useEffect(() => {
    if (!pages?.length) return;
    record(namespaceId, folderId, pages.flatMap((p) => p.folders ?? []), pages[0]!.size);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pages, namespaceId, folderId]);
  return q;
}

export function Preload(props: { namespaceId: string; folderId: string; record: Record_ }) {
  useListing(props.namespaceId, props.folderId, props.record);
  return null;
}

interface ListProps {
  namespaceId: string;
  folderId: string;
  level: number;
  tree: FolderTree;
  set: ReadonlySet<string>;
  record: Record_;
  onToggle: (folderId: string) => void;
  disabled: boolean;
}

function CheckBox({ state, label, onPress, disabled }: { state: "on" | "off" | "partial"; label: string; onPress: () => void; disabled: boolean }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === "partial";
  }, [state]);
  return (
    <input ref={ref} type="checkbox" aria-label={label} checked={state === "on"} aria-checked={state === "partial" ? "mixed" : state === "on"}
      data-state={state} disabled={disabled} onChange={onPress} />
  );
}

export function FolderList(props: ListProps) {
  const { t } = useTranslation();
  const f = useFormats();
  const q = useListing(props.namespaceId, props.folderId, props.record);
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const style = { paddingInlineStart: `${20 * props.level}px` };
  if (q.isPending) return <div className="placeholder-line" style={style} aria-hidden="true" />;
  if (q.isError) {
    return (
      <div style={style}>
        {t("chooseSync.loadFailed")} <button type="button" onClick={() => void q.refetch()}>{t("chooseSync.tryAgain")}</button>
      </div>
    );
  }
  const folders = q.data.pages.flatMap((p) => p.folders ?? []);
  if (!folders.length) return <div style={style}>{t("chooseSync.noFolders")}</div>;
  return (
    <ul className="folder-list" style={style}>
      {folders.map((folder) => (
        <li key={folder.id} data-testid="folder-row" data-folder={folder.id}>
          {folder.hasFolders ? (
            <button type="button" className="expand" aria-expanded={Boolean(open[folder.id])}
              aria-label={t(open[folder.id] ? "chooseSync.hide" : "chooseSync.show", { name: folder.name })}
              onClick={() => setOpen({ ...open, [folder.id]: !open[folder.id] })}><ChevronIcon /></button>
          ) : <span className="expand-space" />}
          <CheckBox state={folderState(props.tree, props.set, folder.id)} label={t("chooseSync.folderBox", { name: folder.name })}
            onPress={() => props.onToggle(folder.id)} disabled={props.disabled} />
          <span className="folder-icon" aria-hidden="true"><FolderIcon /></span> <span>{folder.name}</span> <span className="size">{f.size(folder.size)}</span>
          {open[folder.id] ? <FolderList {...props} folderId={folder.id} level={props.level + 1} /> : null}
        </li>
      ))}
      {q.hasNextPage ? (
        <li><button type="button" disabled={q.isFetchingNextPage} onClick={() => void q.fetchNextPage()}>{t("chooseSync.moreFolders")}</button></li>
      ) : null}
    </ul>
  );
}

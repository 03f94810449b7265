// One folder's listing, page by page, in the choice of what syncs; each
// loaded page is recorded into the drive's tree. `Preload` loads the first
// page without showing it.
import { useEffect, useState } from "react";
import { useInfiniteQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { syncFoldersQuery } from "../state/queries/sync";
import { useFormats } from "../ui/desktopParts";
import { folderState, type FolderTree, type ListedFolder } from "./chooseTree";
import { FolderIcon } from "../ui/icons";
import { Button, Checkbox, IconButton } from "../ui/kit";
import ChevronRight from "lucide-react/icons/chevron-right";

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

export function FolderList(props: ListProps) {
  const { t } = useTranslation();
  const f = useFormats();
  const q = useListing(props.namespaceId, props.folderId, props.record);
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const style = { paddingInlineStart: `${20 * props.level}px` };
  if (q.isPending) return <div className="placeholder-line" style={style} aria-hidden="true" />;
  if (q.isError) {
    return (
      <div className="folder-note" style={style}>
        {t("chooseSync.loadFailed")} <Button size="sm" onPress={() => void q.refetch()}>{t("chooseSync.tryAgain")}</Button>
      </div>
    );
  }
  const folders = q.data.pages.flatMap((p) => p.folders ?? []);
  if (!folders.length) return <div className="folder-note" style={style}>{t("chooseSync.noFolders")}</div>;
  return (
    <ul className="folder-list" style={style}>
      {folders.map((folder) => {
        const state = folderState(props.tree, props.set, folder.id);
        return (
          <li key={folder.id} data-testid="folder-row" data-folder={folder.id}>
            <div className="folder-row">
              {folder.hasFolders ? (
                <IconButton icon={ChevronRight} size="sm" aria-expanded={Boolean(open[folder.id])}
                  label={t(open[folder.id] ? "chooseSync.hide" : "chooseSync.show", { name: folder.name })}
                  onPress={() => setOpen({ ...open, [folder.id]: !open[folder.id] })} />
              ) : <span className="expand-space" />}
              <Checkbox aria-label={t("chooseSync.folderBox", { name: folder.name })} isSelected={state === "on"} isIndeterminate={state === "partial"}
                data-state={state} isDisabled={props.disabled} onChange={() => props.onToggle(folder.id)}>
                <span className="folder-name"><FolderIcon /> <bdi>{folder.name}</bdi></span>
              </Checkbox>
              <span className="size">{f.size(folder.size)}</span>
            </div>
            {open[folder.id] ? <FolderList {...props} folderId={folder.id} level={props.level + 1} /> : null}
          </li>
        );
      })}
      {q.hasNextPage ? (
        <li><Button size="sm" isDisabled={q.isFetchingNextPage} onPress={() => void q.fetchNextPage()}>{t("chooseSync.moreFolders")}</Button></li>
      ) : null}
    </ul>
  );
}

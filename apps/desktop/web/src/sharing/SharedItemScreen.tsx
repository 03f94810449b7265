// `sharedItem`: one item shared with the user, browsed from its shared root.
// It fetches the route's node (else the root); a folder lists its contents
// under a breadcrumb that starts at the shared root; a file is shown inside
// its folder. The preview and the details with their comments open when the
// route asks for them. An editor may upload files into a folder on show
// (the Upload button or a drop), add folders, rename, move inside the
// shared item and move items to the trash; the shared item itself is the
// owner's to move or delete.
import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { childrenKeys } from "../state/queries/files";
import { driveNodeKeys, sharedBreadcrumbQuery, sharedNodeQuery, sharedWithMeQuery } from "../state/queries/sharing";
import type { SharedWithMe } from "./sharedLists";
import { ErrorPageFor } from "../ui/ErrorPage";
import { fetchNode, useChildren } from "../files/data";
import { DetailsPanel } from "../files/details/DetailsPanel";
import { Overlay } from "../files/preview/Overlay";
import { DeleteDialog, MoveDialog, NameDialog } from "../files/dialogs";
import { breadcrumb, type Item } from "../files/rules";
import { DropZone, UploadButton } from "../upload/FolderUpload";
import type { Route } from "../routes/routes";
import { Button } from "../ui/kit";
import "./sharing.css";

type SharedItemRoute = Extract<Route, { name: "sharedItem" }>;

export function SharedItemScreen({ route }: { route: SharedItemRoute }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const { namespaceId, rootId } = route;
  const nodeId = route.nodeId ?? rootId;
  const node = useQuery(sharedNodeQuery<Item>(app.api, namespaceId, nodeId));
  // A file is shown in its folder, or alone when it is the shared root.
  const folderId = node.data ? (node.data.kind === "folder" ? node.data.id : node.data.id === rootId ? undefined : (node.data.parentId ?? undefined)) : undefined;
  const listing = useChildren(namespaceId, folderId);
  const crumbs = useQuery(sharedBreadcrumbQuery(namespaceId, rootId, folderId, async (signal) =>
    breadcrumb(await fetchNode(app.api, namespaceId, folderId!, signal), rootId, (id) => fetchNode(app.api, namespaceId, id, signal))));
  const share = useQuery({
    ...sharedWithMeQuery<SharedWithMe>(app.api),
    select: (d) => d.items.find((i) => i.namespaceId === namespaceId && i.nodeId === rootId)?.role,
  });
  const [previewId, setPreviewId] = useState<string | null>(null);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ kind: "newFolder" } | { kind: "rename" | "move" | "delete"; item: Item } | null>(null);
  useEffect(() => {
    if (!node.data) return;
    if (route.preview && node.data.kind === "file") setPreviewId(node.data.id);
    if (route.comments) setDetailsId(node.data.id);
  }, [node.data, route.preview, route.comments]);

  if (node.isError) return <ErrorPageFor error={node.error} onRetry={() => void node.refetch()} />;
  if (listing.query.isError) return <ErrorPageFor error={listing.query.error} onRetry={() => void listing.query.refetch()} />;
  if (!node.data) return <section className="screen" data-screen="sharedItem"><p>{t("files.loading")}</p></section>;

  const items: Item[] = folderId ? (listing.items ?? []) : [node.data];
  const files = items.filter((i) => i.kind === "file");
  const readOnly = share.data !== "editor";
  const go = (id: string) => app.navigate({ name: "sharedItem", namespaceId, rootId, ...(id !== rootId ? { nodeId: id } : {}) });
  const open = (item: Item) => (item.kind === "folder" ? go(item.id) : setPreviewId(item.id));
  const closePreview = () => {
    setPreviewId(null);
    if (route.preview) {
      const { preview: _gone, ...rest } = route;
      app.navigate(rest, { replace: true });
    }
  };
  const details = [...items, node.data].find((i) => i.id === detailsId);
  const refresh = () => {
    void queries.invalidateQueries({ queryKey: childrenKeys.drive(namespaceId) });
    void queries.invalidateQueries({ queryKey: driveNodeKeys(namespaceId) });
  };
  const done = () => {
    setDialog(null);
    refresh();
  };
  // Moves stay inside the shared item: into a folder beside the item, or up
  // to the folder above the one on show while that is still inside.
  const above = folderId && folderId !== rootId ? (crumbs.data && crumbs.data.length > 1 ? crumbs.data[crumbs.data.length - 2]! : { id: rootId, name: t("pages.shared.moveRoot") }) : null;
  const canChange = !readOnly && Boolean(folderId);
  const uploadPlace = canChange && folderId ? { namespaceId, parentId: folderId } : null;
  return (
    <section className="screen" data-screen="sharedItem">
      <nav aria-label={t("sharedScreens.breadcrumb")} data-testid="shared-breadcrumb">
        <Button variant="quiet" size="sm" onPress={() => go(rootId)}>{t("pages.shared.moveRoot")}</Button>
        {(crumbs.data ?? []).map((c) => <span key={c.id}> / <Button variant="quiet" size="sm" onPress={() => go(c.id)}><bdi>{c.name}</bdi></Button></span>)}
      </nav>
      {canChange ? <Button onPress={() => setDialog({ kind: "newFolder" })}>{t("files.newFolder")}</Button> : null}
      {uploadPlace ? <UploadButton place={uploadPlace} /> : null}
      <DropZone place={uploadPlace}>
        <ul className="shared-rows" data-testid="shared-items">
          {items.map((item) => (
            <li key={item.id} className="shared-row" data-id={item.id}>
              <Button variant="quiet" className="shared-name" onPress={() => open(item)}><bdi>{item.name}</bdi></Button>
              <Button size="sm" onPress={() => setDetailsId(item.id)}>{t("sharedScreens.details")}</Button>
              {canChange ? (
                <>
                  <Button size="sm" onPress={() => setDialog({ kind: "rename", item })}>{t("files.rename")}</Button>
                  <Button size="sm" onPress={() => setDialog({ kind: "move", item })}>{t("files.move")}</Button>
                  <Button size="sm" variant="danger" onPress={() => setDialog({ kind: "delete", item })}>{t("files.delete")}</Button>
                </>
              ) : null}
            </li>
          ))}
        </ul>
      </DropZone>
      {dialog?.kind === "newFolder" ? (
        <NameDialog title={t("files.newFolder")} label={t("files.folderName")} action={t("files.create")} initial="" onCancel={() => setDialog(null)} onSubmit={async (name) => {
          await app.api.check(app.api.POST("/v1/namespaces/{namespaceId}/folders", { params: { namespaceId }, body: { id: crypto.randomUUID(), parentId: folderId, name } }));
          done();
        }} />
      ) : null}
      {dialog?.kind === "rename" ? (
        <NameDialog title={t("files.rename")} label={t("files.newName")} action={t("files.save")} initial={dialog.item.name} onCancel={() => setDialog(null)} onSubmit={async (name) => {
          await app.api.check(app.api.PATCH("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId, nodeId: dialog.item.id }, body: { ifVersion: dialog.item.version, name } }));
          done();
        }} />
      ) : null}
      {dialog?.kind === "move" ? (
        <MoveDialog items={[dialog.item]} folders={items.filter((i) => i.kind === "folder" && i.id !== dialog.item.id)} parent={above} onCancel={() => setDialog(null)} onSubmit={async (parentId) => {
          await app.api.check(app.api.PATCH("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId, nodeId: dialog.item.id }, body: { ifVersion: dialog.item.version, parentId } }));
          done();
        }} />
      ) : null}
      {dialog?.kind === "delete" ? <DeleteDialog namespaceId={namespaceId} items={[dialog.item]} retentionDays={null} onCancel={() => setDialog(null)} onDone={done} /> : null}
      {details ? <DetailsPanel key={details.id} namespaceId={namespaceId} item={details} readOnly={readOnly} onChanged={refresh} onClose={() => setDetailsId(null)} /> : null}
      {previewId && files.some((f) => f.id === previewId) ? <Overlay namespaceId={namespaceId} items={files} id={previewId} onChange={setPreviewId} onClose={closePreview} /> : null}
    </section>
  );
}

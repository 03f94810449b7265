// The uploads context: the page's one upload queue and current upload
// destination, provided next to the page context to every screen. The queue
// exists only when the page context has a chunker; without one "supported"
// is false, "items" is empty and the operations do nothing. A new page
// context (API client or chunker) makes a new queue and disposes the old.
// With a chunker it also installs the editors' uploader.
// The provided value holds only what stays the same while files upload, so
// the frame and the palette, which only start uploads, do not render again
// at every block sent; `useUploads` adds the items for those that show them.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { Api } from "../api/client";
import { useDriveApp } from "../state/context";
import { namespacesQuery, organizationsQuery } from "../state/queries/common";
import { childrenKeys, homeKeys, peopleKeys } from "../state/queries/files";
import { UploadDestination, uploadToDefaultFolder, type UploadFolder } from "./defaultFolder";
import { UploadQueue, type UploadItem } from "./queue";
import { uploadFile } from "./uploadFile";
import { installUploader } from "../files/uploadSeam";

export interface UploadActions {
  supported: boolean;
  enqueue: (files: readonly File[], namespaceId: string, parentId: string) => void;
  cancel: (id: string) => void;
  retry: (id: string) => void;
  clearFinished: () => void;
  // Queues the files into the organization's default upload folder, read afresh.
  toDefaultFolder: (organizationId: string, files: readonly File[]) => Promise<UploadFolder>;
  queue: UploadQueue | null;
  destination: UploadDestination;
}

export interface Uploads extends UploadActions {
  items: readonly UploadItem[];
}

const kNone: readonly UploadItem[] = [];
const nothing = () => undefined;

// What an upload changes: the folder's listing, the drive list, home, the
// people lists and the organization list.
function refreshAfter(queries: QueryClient, api: Api, item: UploadItem) {
  const stale = [childrenKeys.folder(item.namespaceId, item.parentId), namespacesQuery(api).queryKey, homeKeys.all, peopleKeys.all, organizationsQuery(api).queryKey];
  for (const queryKey of stale)
    void queries.invalidateQueries({ queryKey });
}

const Context = createContext<UploadActions | null>(null);

export function UploadsProvider({ children }: { children: ReactNode }) {
  const { api, chunker } = useDriveApp();
  const queries = useQueryClient();
  const [destination] = useState(() => new UploadDestination());
  const queue = useMemo(() => (chunker ? new UploadQueue(api, chunker, (item) => refreshAfter(queries, api, item)) : null), [api, chunker, queries]);
  useEffect(() => () => queue?.dispose(), [queue]);
  // The editors' saves: one file each, outside the queue, as a new revision
  // of the file they edit.
  useEffect(() => {
    if (!chunker) return;
    installUploader(async ({ namespaceId, file, parentId, targetId, baseRevisionId }) => {
      const node = await uploadFile({
        api,
        chunker,
        namespaceId,
        parentId,
        file,
        signal: new AbortController().signal,
        onProgress: nothing,
        ...(targetId ? { target: { nodeId: targetId, baseRevisionId: baseRevisionId ?? null } } : {}),
      });
      void queries.invalidateQueries({ queryKey: childrenKeys.folder(namespaceId, parentId) });
      return { revisionId: node.revision?.id };
    });
    return () => installUploader(null);
  }, [api, chunker, queries]);
  const value = useMemo<UploadActions>(
    () => ({
      supported: queue !== null,
      enqueue: (files, ns, parent) => queue?.enqueue(files, ns, parent),
      cancel: (id) => queue?.cancel(id),
      retry: (id) => queue?.retry(id),
      clearFinished: () => queue?.clearFinished(),
      toDefaultFolder: (org, files) =>
        queue ? uploadToDefaultFolder(api, queue, destination, org, files) : Promise.reject(new Error("uploads unsupported")),
      queue,
      destination,
    }),
    [api, queue, destination],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useUploadActions(): UploadActions {
  const uploads = useContext(Context);
  if (!uploads) throw new Error("useUploads must be used inside <UploadsProvider>");
  return uploads;
}

export function useUploads(): Uploads {
  const actions = useUploadActions();
  const { queue } = actions;
  const items = useSyncExternalStore(
    (l) => (queue ? queue.subscribe(l) : nothing),
    () => (queue ? queue.snapshot() : kNone),
  );
  return useMemo(() => ({ ...actions, items }), [actions, items]);
}

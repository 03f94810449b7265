// The files a request received, newest first in pages of 50, with their
// sender, time, size and the late and trashed marks; a file still in the
// folder can be moved to the trash from here.
import { useInfiniteQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { childrenKeys } from "../state/queries/files";
import { fileRequestKeys, receivedFilesQuery } from "../state/queries/sharing";
import { useFormats } from "../ui/desktopParts";
import { fetchNode } from "../files/data";
import { useFailure } from "../files/dialogs";
import { Banner, Button, Chip } from "../ui/kit";
import { uploaderLabel, type FileRequest, type ReceivedFile } from "./requestForm";

export function ReceivedFiles({ request }: { request: FileRequest }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const { error, run } = useFailure();
  const files = useInfiniteQuery(receivedFilesQuery<ReceivedFile>(api, request.namespaceId, request.id));
  const trash = (file: ReceivedFile) => void run(async () => {
    const node = await fetchNode(api, request.namespaceId, file.nodeId);
    await api.check(api.DELETE("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId: request.namespaceId, nodeId: file.nodeId }, query: { ifVersion: String(node.version) } }));
    void queries.invalidateQueries({ queryKey: fileRequestKeys.all });
    void queries.invalidateQueries({ queryKey: childrenKeys.drive(request.namespaceId) });
  });
  const all = files.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <div className="received-files" data-testid="received-files">
      <h3>{t("fileRequests.files")}</h3>
      {files.data && all.length === 0 ? <p>{t("fileRequests.noFiles")}</p> : null}
      <ul className="shared-rows">
        {all.map((file) => (
          <li key={file.nodeId} className="shared-row" data-testid="received-row">
            <bdi className="shared-name">{file.name}</bdi>{" "}
            <span>{f.size(file.size)}</span>{" "}
            <span>{t("fileRequests.receivedFrom", { name: uploaderLabel(file) ?? t("fileRequests.anUploader") })}</span>{" "}
            <span>{t("fileRequests.receivedAt", { date: f.dateTime(file.receivedAt) })}</span>{" "}
            {file.late ? <Chip tone="warning">{t("fileRequests.late")}</Chip> : null}
            {file.trashed ? <Chip>{t("fileRequests.trashed")}</Chip> : (
              <Button size="sm" onPress={() => trash(file)}>{t("fileRequests.moveToTrash")}</Button>
            )}
          </li>
        ))}
      </ul>
      {files.hasNextPage ? <Button isDisabled={files.isFetchingNextPage} onPress={() => void files.fetchNextPage()}>{t("fileRequests.more")}</Button> : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </div>
  );
}

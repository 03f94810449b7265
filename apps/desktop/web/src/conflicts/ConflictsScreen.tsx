// The `conflicts` screen: the open conflicts of the current drive, a
// comparison of the two versions (line diff or image overlay), a hand merge
// saved to the conflicted copy, and settling each conflict.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { isolate } from "../format/format";
import { useScreenDrive } from "../files/data";
import { hasUploader, upload } from "../files/uploadSeam";
import { conflictsQuery, type Choice, type Conflict, type Version } from "../state/queries/conflicts";
import { settledConflictKeys } from "../state/queries/refresh";
import { Compare, MergeEditor } from "./Compare";
import { FileIcon } from "../ui/icons";
import { Placeholders, useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, Dialog, EmptyState } from "../ui/kit";
import CircleCheck from "lucide-react/icons/circle-check";
import "./conflicts.css";


export function ConflictsScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const { drive, loading, failed, retry } = useScreenDrive();
  const [done, setDone] = useState<Choice | null>(null);
  const list = useQuery(conflictsQuery(api, drive?.id));
  const settle = async (conflict: Conflict, choice: Choice) => {
    try {
      await api.check(api.POST("/v1/namespaces/{namespaceId}/conflicts/{conflictId}/resolve", { params: { namespaceId: drive!.id, conflictId: conflict.id }, body: { choice } }));
      queries.setQueryData(conflictsQuery(api, drive!.id).queryKey, (old) => old?.filter((c) => c.id !== conflict.id));
      setDone(choice);
    } finally {
      for (const queryKey of settledConflictKeys(api)) void queries.invalidateQueries({ queryKey });
    }
  };

  const header = (
    <header>
      <h1>{t("conflictsScreen.title")}</h1>
      <p>{t("conflictsScreen.subtitle")}</p>
    </header>
  );
  if (loading) return <section className="screen" data-screen="conflicts">{header}<Placeholders count={3} /></section>;
  if (failed || !drive) {
    return (
      <section className="screen" data-screen="conflicts">
        {header}
        <Banner tone="danger" actions={<Button onPress={retry}>{t("conflictsScreen.tryAgain")}</Button>}>{t("conflictsScreen.noConnection")}</Banner>
      </section>
    );
  }
  return (
    <section className="screen conflicts" data-screen="conflicts">
      {header}
      {done ? <div data-testid="conflict-done"><Banner tone="success">{t(`conflictsScreen.done.${done}`)}</Banner></div> : null}
      {list.isPending ? <Placeholders count={3} /> : list.isError ? (
        <Banner tone="danger" actions={<Button onPress={() => void list.refetch()}>{t("conflictsScreen.tryAgain")}</Button>}>
          {t(errorMessage(list.error, "en-US").key)}
        </Banner>
      ) : list.data.length === 0 ? (
        <EmptyState icon={CircleCheck} title={t("conflictsScreen.none")}>{t("conflictsScreen.noneHint")}</EmptyState>
      ) : (
        list.data.map((c) => <ConflictCard key={c.id} conflict={c} namespaceId={drive.id} onStart={() => setDone(null)} onSettle={(choice) => settle(c, choice)} />)
      )}
    </section>
  );
}

function VersionBox({ version, label }: { version: Version; label: string }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const facts = [
    version.revision ? f.size(version.revision.size ?? 0) : null,
    version.updatedAt ? t("conflictsScreen.modified", { date: f.dateTime(version.updatedAt) }) : null,
  ].filter((x): x is string => x !== null);
  return (
    <div className="version-box">
      <div className="version-label">{label}</div>
      <div className="version-name"><FileIcon /> <bdi>{version.name}</bdi></div>
      {facts.length ? <div className="version-facts">{facts.join(" · ")}</div> : null}
      {version.parentId ? (
        <Button size="sm" variant="quiet" onPress={() => app.navigate({ name: "files", nodeId: version.parentId!, select: version.id })}>{t("conflictsScreen.showInFolder")}</Button>
      ) : null}
    </div>
  );
}

function ConflictCard({ conflict, namespaceId, onStart, onSettle }: { conflict: Conflict; namespaceId: string; onStart: () => void; onSettle: (c: Choice) => Promise<void> }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const device = isolate(conflict.device?.name || t("conflictsScreen.anotherDevice"));
  const [comparing, setComparing] = useState(false);
  const [merging, setMerging] = useState<string | null>(null);
  const [asking, setAsking] = useState<Choice | null>(null);
  const made = conflict.createdBy?.displayName
    ? t("conflictsScreen.madeOnBy", { device, name: isolate(conflict.createdBy.displayName) })
    : t("conflictsScreen.madeOn", { device });
  const saveMerge = async (text: string, saved: boolean): Promise<void> => {
    if (!saved) {
      const file = new File([text], conflict.copy.name, { type: "text/plain;charset=utf-8" });
      await upload({ namespaceId, file, parentId: conflict.copy.parentId!, targetId: conflict.copy.id, ...(conflict.copy.revision ? { baseRevisionId: conflict.copy.revision.id } : {}) });
    }
  };
  return (
    <article className="card conflict-card" data-testid="conflict-card">
      <Chip tone="warning">{t(conflict.reason === "name" ? "conflictsScreen.reasonName" : "conflictsScreen.reasonEdit")}</Chip>
      <p>
        {made}
        {conflict.createdAt ? ` · ${f.dateTime(conflict.createdAt)}` : ""}
      </p>
      <div className="conflict-versions">
        {conflict.original ? <VersionBox version={conflict.original} label={t("conflictsScreen.inDrive")} /> : <div className="version-box">{t("conflictsScreen.originalGone")}</div>}
        <VersionBox version={conflict.copy} label={t("conflictsScreen.fromDevice", { device })} />
      </div>
      <div>
        <Button variant="quiet" onPress={() => setComparing(!comparing)}>{t(comparing ? "conflictsScreen.closeCompare" : "conflictsScreen.compare")}</Button>
      </div>
      {comparing ? (
        <Compare namespaceId={namespaceId} conflict={conflict} canMerge={hasUploader() && Boolean(conflict.copy.revision && conflict.copy.parentId)} onMerge={(text) => setMerging(text)} />
      ) : null}
      {merging !== null ? (
        <MergeEditor
          initial={merging}
          save={saveMerge}
          settle={() => onSettle("keep_mine")}
          onFailure={() => app.reportError(new Error("Conflict merge failed"), "sync.conflictMerge")}
        />
      ) : null}
      <div className="conflict-actions">
        <Button onPress={() => { onStart(); setAsking("keep_both"); }}>{t("conflictsScreen.keepBoth")}</Button>
        <Button isDisabled={!conflict.original} onPress={() => { onStart(); setAsking("keep_theirs"); }}>{t("conflictsScreen.keepTheirs")}</Button>
        <Button variant="primary" isDisabled={!conflict.original} onPress={() => { onStart(); setAsking("keep_mine"); }}>{t("conflictsScreen.keepMine", { device })}</Button>
      </div>
      <SettleDialog choice={asking} device={device} copy={isolate(conflict.copy.name)} original={isolate(conflict.original?.name ?? conflict.copy.name)}
        onCancel={() => setAsking(null)} onConfirm={() => onSettle(asking!)} />
    </article>
  );
}

function SettleDialog({ choice, device, copy, original, onCancel, onConfirm }: { choice: Choice | null; device: string; copy: string; original: string; onCancel: () => void; onConfirm: () => Promise<void> }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
    } catch (e) {
      setError(t(errorMessage(e, "en-US").key));
      setBusy(false);
    }
  };
  return (
    <Dialog title={choice ? t(`conflictsScreen.dialog.${choice}.title`, { device }) : ""} isOpen={choice !== null} onOpenChange={(o) => !o && onCancel()}
      actions={<>
        <Button onPress={onCancel}>{t("conflictsScreen.cancel")}</Button>
        <Button variant="primary" isDisabled={busy} onPress={() => void confirm()}>{t(busy ? "conflictsScreen.saving" : "conflictsScreen.confirm")}</Button>
      </>}>
      {choice ? <p>{t(`conflictsScreen.dialog.${choice}.text`, { copy, original })}</p> : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </Dialog>
  );
}

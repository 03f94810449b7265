// The `conflicts` screen: the open conflicts of the current drive, a
// comparison of the two versions (line diff or image overlay), a hand merge
// saved to the conflicted copy, and settling each conflict.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { formatBytes, numberLocale, type Language } from "../format/format";
import { useScreenDrive } from "../files/data";
import { hasUploader, upload } from "../files/uploadSeam";
import { conflictsQuery, type Choice, type Conflict, type Version } from "../state/queries/conflicts";
import { settledConflictKeys } from "../state/queries/refresh";
import { Compare, MergeEditor } from "./Compare";
import { FileIcon } from "../ui/icons";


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
  if (loading) return <section className="screen" data-screen="conflicts">{header}<div className="placeholder-lines" /></section>;
  if (failed || !drive) {
    return (
      <section className="screen" data-screen="conflicts">
        {header}
        <p>{t("conflictsScreen.noConnection")}</p>
        <button type="button" onClick={retry}>{t("conflictsScreen.tryAgain")}</button>
      </section>
    );
  }
  return (
    <section className="screen" data-screen="conflicts">
      {header}
      {done ? <div className="banner success" role="status" data-testid="conflict-done">{t(`conflictsScreen.done.${done}`)}</div> : null}
      {list.isPending ? <div className="placeholder-lines" /> : list.isError ? (
        <div>
          <p>{t(errorMessage(list.error, "en-US").key)}</p>
          <button type="button" onClick={() => void list.refetch()}>{t("conflictsScreen.tryAgain")}</button>
        </div>
      ) : list.data.length === 0 ? (
        <div className="empty">
          <p>{t("conflictsScreen.none")}</p>
          <p>{t("conflictsScreen.noneHint")}</p>
        </div>
      ) : (
        list.data.map((c) => <ConflictCard key={c.id} conflict={c} namespaceId={drive.id} onStart={() => setDone(null)} onSettle={(choice) => settle(c, choice)} />)
      )}
    </section>
  );
}

function VersionBox({ version, label, lang }: { version: Version; label: string; lang: Language }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  return (
    <div className="version-box">
      <div className="version-label">{label}</div>
      <span aria-hidden="true"><FileIcon /></span> <span className="version-name">{version.name}</span>
      <div>
        {version.revision ? `${formatBytes(lang, version.revision.size ?? 0)} · ` : ""}
        {version.updatedAt ? t("conflictsScreen.modified", { date: new Date(version.updatedAt).toLocaleString(numberLocale(lang)) }) : ""}
      </div>
      {version.parentId ? (
        <button type="button" onClick={() => app.navigate({ name: "files", nodeId: version.parentId!, select: version.id })}>{t("conflictsScreen.showInFolder")}</button>
      ) : null}
    </div>
  );
}

function ConflictCard({ conflict, namespaceId, onStart, onSettle }: { conflict: Conflict; namespaceId: string; onStart: () => void; onSettle: (c: Choice) => Promise<void> }) {
  const { t, i18n } = useTranslation();
  const app = useDriveApp();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const device = conflict.device?.name || t("conflictsScreen.anotherDevice");
  const [comparing, setComparing] = useState(false);
  const [merging, setMerging] = useState<string | null>(null);
  const [asking, setAsking] = useState<Choice | null>(null);
  const made = conflict.createdBy?.displayName
    ? t("conflictsScreen.madeOnBy", { device, name: conflict.createdBy.displayName })
    : t("conflictsScreen.madeOn", { device });
  const saveMerge = async (text: string, saved: boolean): Promise<void> => {
    if (!saved) {
      const file = new File([text], conflict.copy.name, { type: "text/plain;charset=utf-8" });
      await upload({ namespaceId, file, parentId: conflict.copy.parentId!, targetId: conflict.copy.id, ...(conflict.copy.revision ? { baseRevisionId: conflict.copy.revision.id } : {}) });
    }
  };
  return (
    <article className="conflict-card" data-testid="conflict-card">
      <span className="chip warning">{t(conflict.reason === "name" ? "conflictsScreen.reasonName" : "conflictsScreen.reasonEdit")}</span>
      <p>
        {made}
        {conflict.createdAt ? ` · ${new Date(conflict.createdAt).toLocaleString(numberLocale(lang))}` : ""}
      </p>
      {conflict.original ? <VersionBox version={conflict.original} label={t("conflictsScreen.inDrive")} lang={lang} /> : <div className="version-box">{t("conflictsScreen.originalGone")}</div>}
      <VersionBox version={conflict.copy} label={t("conflictsScreen.fromDevice", { device })} lang={lang} />
      <button type="button" onClick={() => setComparing(!comparing)}>{t(comparing ? "conflictsScreen.closeCompare" : "conflictsScreen.compare")}</button>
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
        <button type="button" onClick={() => { onStart(); setAsking("keep_both"); }}>{t("conflictsScreen.keepBoth")}</button>
        <button type="button" disabled={!conflict.original} onClick={() => { onStart(); setAsking("keep_theirs"); }}>{t("conflictsScreen.keepTheirs")}</button>
        <button type="button" className="primary" disabled={!conflict.original} onClick={() => { onStart(); setAsking("keep_mine"); }}>{t("conflictsScreen.keepMine", { device })}</button>
      </div>
      {asking ? <SettleDialog choice={asking} device={device} copy={conflict.copy.name} original={conflict.original?.name ?? conflict.copy.name} onCancel={() => setAsking(null)} onConfirm={() => onSettle(asking)} /> : null}
    </article>
  );
}

function SettleDialog({ choice, device, copy, original, onCancel, onConfirm }: { choice: Choice; device: string; copy: string; original: string; onCancel: () => void; onConfirm: () => Promise<void> }) {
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
  const title = t(`conflictsScreen.dialog.${choice}.title`, { device });
  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label={title}>
      <h2>{title}</h2>
      <p>{t(`conflictsScreen.dialog.${choice}.text`, { copy, original })}</p>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
      <button type="button" onClick={onCancel}>{t("conflictsScreen.cancel")}</button>
      <button type="button" disabled={busy} onClick={() => void confirm()}>{t(busy ? "conflictsScreen.saving" : "conflictsScreen.confirm")}</button>
    </div>
  );
}

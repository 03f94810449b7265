// The file screens' dialogs: a name (new folder, rename), a move target,
// and the deletion to the trash with its count of what folders hold.
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { formatBytes, numberLocale, type Language } from "../format/format";
import { kBulkChunk, type Item } from "./rules";

// A dialog's failure text from the last attempt of `run`.
export function useFailure() {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const [error, setError] = useState<string | null>(null);
  const run = async (work: () => Promise<void>) => {
    setError(null);
    try {
      await work();
    } catch (e) {
      const m = errorMessage(e, numberLocale(lang));
      setError(t(m.key, m.values));
    }
  };
  return { error, run };
}

export function NameDialog({ title, label, action, initial, onCancel, onSubmit }: {
  title: string; label: string; action: string; initial: string; onCancel: () => void; onSubmit: (name: string) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);
  const { error, run } = useFailure();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!name.trim()) return;
    setBusy(true);
    void run(() => onSubmit(name.trim())).finally(() => setBusy(false));
  };
  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label={title}>
      <form onSubmit={submit}>
        <h2>{title}</h2>
        <label>
          {label}
          <input autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        {error ? <div role="alert" className="field-error">{error}</div> : null}
        <button type="button" onClick={onCancel}>{t("files.cancel")}</button>
        <button type="submit" disabled={busy || !name.trim()}>{action}</button>
      </form>
    </div>
  );
}

export function MoveDialog({ items, folders, parent, onCancel, onSubmit, title, action }: {
  items: Item[]; folders: Array<{ id: string; name: string }>; parent: { id: string; name: string } | null; onCancel: () => void; onSubmit: (parentId: string) => Promise<void>;
  title?: string; action?: string;
}) {
  const { t } = useTranslation();
  const targets = [...(parent ? [parent] : []), ...folders];
  const [target, setTarget] = useState(targets[0]?.id ?? "");
  const { error, run } = useFailure();
  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label={title ?? t("files.moveTo")}>
      <h2>{title ?? t("files.moveTo")}</h2>
      <p>{items.map((i) => i.name).join(", ")}</p>
      <label>
        {title ?? t("files.moveTo")}
        <select value={target} onChange={(e) => setTarget(e.target.value)}>
          {targets.map((f) => <option key={f.id} value={f.id}>{f.name}</option>)}
        </select>
      </label>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
      <button type="button" onClick={onCancel}>{t("files.cancel")}</button>
      <button type="button" disabled={!target} onClick={() => void run(() => onSubmit(target))}>{action ?? t("files.move")}</button>
    </div>
  );
}

interface Contents {
  files: number;
  folders: number;
  bytes: number;
  large?: boolean;
}

export function DeleteDialog({ namespaceId, items, retentionDays, onCancel, onDone }: {
  namespaceId: string; items: Item[]; retentionDays: number | null; onCancel: () => void; onDone: () => void;
}) {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const { api } = useDriveApp();
  const hasFolders = items.some((i) => i.kind === "folder");
  const [counting, setCounting] = useState(hasFolders && items.length <= kBulkChunk);
  const [contents, setContents] = useState<Contents | null>(null);
  const [countFailed, setCountFailed] = useState(hasFolders && items.length > kBulkChunk);
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const { error, run } = useFailure();

  useEffect(() => {
    if (!counting) return;
    let live = true;
    api
      .check(api.POST<Contents>("/v1/namespaces/{namespaceId}/trash-preview", { params: { namespaceId }, body: { items: items.map((i) => ({ id: i.id })) } }))
      .then((c) => live && setContents(c), () => live && setCountFailed(true))
      .finally(() => live && setCounting(false));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const large = Boolean(contents?.large);
  const remove = () => {
    setBusy(true);
    void run(async () => {
      const results = await Promise.allSettled(
        items.map((i) => api.check(api.DELETE("/v1/namespaces/{namespaceId}/nodes/{nodeId}", { params: { namespaceId, nodeId: i.id }, query: { ifVersion: i.version } }))),
      );
      const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
      if (failed) throw failed.reason;
      onDone();
    }).finally(() => setBusy(false));
  };

  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label={t("dialogs.delete.title")} data-testid="delete-dialog">
      <h2>{t("dialogs.delete.title")}</h2>
      <p>{items.map((i) => i.name).join(", ")}</p>
      <p>{retentionDays !== null && retentionDays >= 0 ? t("dialogs.delete.retention", { days: String(retentionDays) }) : t("dialogs.delete.kept")}</p>
      {counting ? <p>{t("dialogs.delete.counting")}</p> : null}
      {countFailed ? <p role="status">{t("dialogs.delete.countFailed")}</p> : null}
      {contents && contents.files + contents.folders > 0 ? (
        <p data-testid="delete-contents">{t("dialogs.delete.contents", { files: String(contents.files), folders: String(contents.folders), size: formatBytes(lang, contents.bytes) })}</p>
      ) : null}
      {large ? (
        <label>
          <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
          {t("dialogs.delete.confirmLarge")}
        </label>
      ) : null}
      {error ? <div role="alert" className="field-error">{error}</div> : null}
      <button type="button" onClick={onCancel}>{t("files.cancel")}</button>
      <button type="button" disabled={busy || counting || (large && !confirmed)} onClick={remove}>{t("files.delete")}</button>
    </div>
  );
}

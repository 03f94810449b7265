// The file screens' dialogs: a name (new folder, rename), a move target,
// and the deletion to the trash with its count of what folders hold.
import { Fragment, useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { formatBytes, numberLocale, showControls, type Language } from "../format/format";
import { Banner, Button, Checkbox, Dialog, Field, Select } from "../ui/kit";
import { Name } from "../ui/Name";
import "./files.css";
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

// The names a dialog acts on, each isolated, joined in the language's way.
function Names({ items }: { items: Array<{ id: string; name: string }> }) {
  const { i18n } = useTranslation();
  const comma = i18n.language === "en" ? ", " : "، ";
  return <p className="dialog-names">{items.map((i, n) => <Fragment key={i.id}>{n > 0 ? comma : null}<Name>{i.name}</Name></Fragment>)}</p>;
}

export function NameDialog({ title, label, action, initial, onCancel, onSubmit }: {
  title: string; label: string; action: string; initial: string; onCancel: () => void; onSubmit: (name: string) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);
  const { error, run } = useFailure();
  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    if (!name.trim()) return;
    setBusy(true);
    void run(() => onSubmit(name.trim())).finally(() => setBusy(false));
  };
  return (
    <Dialog title={title} isOpen onOpenChange={(open) => !open && onCancel()} actions={
      <>
        <Button onPress={onCancel}>{t("files.cancel")}</Button>
        <Button variant="primary" isDisabled={busy || !name.trim()} onPress={() => submit()}>{action}</Button>
      </>
    }>
      <form onSubmit={submit}>
        <Field label={label} autoFocus value={name} onChange={setName} />
      </form>
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </Dialog>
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
  const heading = title ?? t("files.moveTo");
  return (
    <Dialog title={heading} isOpen onOpenChange={(open) => !open && onCancel()} actions={
      <>
        <Button onPress={onCancel}>{t("files.cancel")}</Button>
        <Button variant="primary" isDisabled={!target} onPress={() => void run(() => onSubmit(target))}>{action ?? t("files.move")}</Button>
      </>
    }>
      <Names items={items} />
      <Select label={heading} options={targets.map((f) => ({ key: f.id, text: showControls(f.name) }))} value={target || null} onChange={setTarget} />
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </Dialog>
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
    <Dialog title={t("dialogs.delete.title")} isOpen onOpenChange={(open) => !open && onCancel()} role="alertdialog" testId="delete-dialog" actions={
      <>
        <Button onPress={onCancel}>{t("files.cancel")}</Button>
        <Button variant="danger" isDisabled={busy || counting || (large && !confirmed)} onPress={remove}>{t("files.delete")}</Button>
      </>
    }>
      <div className="dialog-stack">
        <Names items={items} />
        <p>{retentionDays !== null && retentionDays >= 0 ? t("dialogs.delete.retention", { count: retentionDays }) : t("dialogs.delete.kept")}</p>
        {counting ? <p>{t("dialogs.delete.counting")}</p> : null}
        {countFailed ? <Banner tone="warning">{t("dialogs.delete.countFailed")}</Banner> : null}
        {contents && contents.files + contents.folders > 0 ? (
          <p data-testid="delete-contents">{t("dialogs.delete.contents", { files: t("dialogs.delete.files", { count: contents.files }), folders: t("dialogs.delete.folders", { count: contents.folders }), size: formatBytes(lang, contents.bytes) })}</p>
        ) : null}
        {large ? <Checkbox isSelected={confirmed} onChange={setConfirmed}>{t("dialogs.delete.confirmLarge")}</Checkbox> : null}
        {error ? <Banner tone="danger">{error}</Banner> : null}
      </div>
    </Dialog>
  );
}

// The in-place text editor: edits the preview text and saves it as a new
// revision of the same file through the page's upload, each save based on
// the revision the previous one made.
import { Button, Field } from "../../ui/kit";
import { useState } from "react";
import type { KeyboardEvent } from "react-aria-components";
import { useTranslation } from "react-i18next";
import { DriveError } from "../../api/errors";
import { fetchPreviewText, usePreviewText } from "../data";
import type { Item } from "../rules";
import type { PreviewRecord } from "../preview/rules";
import { upload } from "../uploadSeam";
import { convertsEncoding } from "./rules";

type SaveState = { state: "idle" | "saving" | "saved" | "conflict" } | { state: "failed"; message: string };

export function TextEditor({ namespaceId, item, preview, onClose }: { namespaceId: string; item: Item; preview: PreviewRecord; onClose: () => void }) {
  const { t } = useTranslation();
  const text = usePreviewText(preview.previewUrl);
  const [saved, setSaved] = useState<string | null>(null);
  const [draft, setDraft] = useState<string | null>(null);
  const [base, setBase] = useState(preview.revisionId ?? item.revision?.id);
  const [save, setSave] = useState<SaveState>({ state: "idle" });

  if (text.isPending) return <div className="viewer-state">{t("viewer.loading")}</div>;
  if (!text.data) {
    return (
      <div className="viewer-state">
        <p>{t("viewer.reasons.failed")}</p>
        <Button size="sm" onPress={() => void text.refetch()}>{t("viewer.tryAgain")}</Button>
      </div>
    );
  }
  const shown = draft ?? saved ?? text.data.text;
  const dirty = draft !== null && draft !== (saved ?? text.data.text);
  const saving = save.state === "saving";

  const doSave = async () => {
    if (saving) return;
    setSave({ state: "saving" });
    const content = shown;
    try {
      const file = new File([content], item.name, { type: item.revision?.mimeType || "text/plain" });
      // The file stays in its folder: a commit under another parent moves it.
      const answer = await upload({ namespaceId, file, parentId: item.parentId!, targetId: item.id, ...(base ? { baseRevisionId: base } : {}) });
      if (answer.revisionId) setBase(answer.revisionId);
      setSaved(content);
      setDraft(null);
      setSave({ state: "saved" });
    } catch (e) {
      if (e instanceof DriveError && e.status === 409) setSave({ state: "conflict" });
      else setSave({ state: "failed", message: e instanceof DriveError && e.key !== "errors.generic" ? t(e.key) : t("viewer.editor.saveFailed") });
    }
  };
  const reload = async () => {
    try {
      await fetchPreviewText(preview.previewUrl!);
      setDraft(null);
      setSaved(null);
      await text.refetch();
    } finally {
      setSave({ state: "idle" });
    }
  };
  // The field keeps its keys to itself unless told to pass them on: Escape
  // stays, so that it never closes the overlay under the editor.
  const onKey = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
      e.preventDefault();
      if (dirty) void doSave();
    }
    if (e.key !== "Escape") e.continuePropagation();
  };
  const status = saving ? t("viewer.editor.saving") : dirty ? t("viewer.editor.unsaved") : save.state === "saved" ? t("viewer.editor.saved") : "";

  return (
    <div className="text-editor">
      <div className="toolbar">
        <Button size="sm" isDisabled={!dirty || saving} onPress={() => void doSave()}>{t("viewer.editor.save")}</Button>
        {dirty ? <Button size="sm" onPress={() => setDraft(null)}>{t("viewer.editor.discard")}</Button> : null}
        <Button size="sm" isDisabled={dirty || saving} onPress={onClose}>{t("viewer.editor.close")}</Button>
        <span data-testid="editor-status">{status}</span>
        {convertsEncoding(text.data.encoding) ? <span>{t("viewer.editor.convertsEncoding", { encoding: text.data.encoding })}</span> : null}
      </div>
      {save.state === "conflict" ? (
        <div className="banner warning" role="alert" data-testid="editor-conflict">
          {t("viewer.editor.conflict")} <Button size="sm" onPress={() => void reload()}>{t("viewer.editor.reload")}</Button>
        </div>
      ) : null}
      {save.state === "failed" ? <div className="banner danger" role="alert">{save.message}</div> : null}
      <Field
        multiline
        monospace
        labelHidden
        spellCheck="false"
        label={t("viewer.editor.editing", { name: item.name })}
        value={shown}
        onKeyDown={onKey}
        onChange={(value) => {
          setDraft(value);
          if (save.state === "saved" || save.state === "failed") setSave({ state: "idle" });
        }}
      />
    </div>
  );
}

// Comparing the two versions of a conflict, and the hand-merge editor.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { usePreview, usePreviewText } from "../files/data";
import type { Conflict } from "../state/queries/conflicts";
import { kTextLimit, lineDiff, prefixOf, sideBySide, usesProportionalFont, utf8Length, visibleText, type DiffLine } from "./diff";
import { Button, Field, Slider } from "../ui/kit";

// The overlay's opacity, 0 to 100, reads as a percent.
const kPercent: Intl.NumberFormatOptions = { style: "unit", unit: "percent" };

function Line({ line }: { line: DiffLine | null }) {
  if (!line) return <div className="diff-line empty">{" "}</div>;
  const text = visibleText(line.text);
  return (
    <div className={`diff-line ${line.kind}`} dir="auto" style={{ fontFamily: usesProportionalFont(text) ? "inherit" : "monospace" }}>
      {prefixOf(line.kind)}
      {text}
    </div>
  );
}

export function Compare({ namespaceId, conflict, canMerge, onMerge }: { namespaceId: string; conflict: Conflict; canMerge: boolean; onMerge: (text: string) => void }) {
  const { t } = useTranslation();
  const original = conflict.original;
  const left = usePreview(namespaceId, original?.id ?? "", original?.revision?.id);
  const right = usePreview(namespaceId, conflict.copy.id, conflict.copy.revision?.id);
  const [inline, setInline] = useState(false);
  const [opacity, setOpacity] = useState(50);
  const bothText = left.data?.kind === "text" && right.data?.kind === "text";
  const sizes = [original?.revision?.size, conflict.copy.revision?.size];
  const allowed = bothText && sizes.every((s) => typeof s === "number" && s <= kTextLimit);
  const a = usePreviewText(allowed ? left.data!.previewUrl : undefined);
  const b = usePreviewText(allowed ? right.data!.previewUrl : undefined);

  if (!original?.revision || !conflict.copy.revision) return <p>{t("conflictsScreen.metadataOnly")}</p>;
  if (left.isError || right.isError || a.isError || b.isError) return <p className="danger" role="alert">{t("conflictsScreen.wrong")}</p>;
  if (left.isPending || right.isPending) return <p>{t("conflictsScreen.loadingCompare")}</p>;
  if (bothText && !allowed) return <p>{t("conflictsScreen.tooLarge")}</p>;
  if (bothText) {
    if (!a.data || !b.data) return <p>{t("conflictsScreen.loadingCompare")}</p>;
    const diff = lineDiff(a.data.text, b.data.text);
    const truncated = diff.truncated || a.data.truncated || b.data.truncated;
    return (
      <div className="compare">
        <Button size="sm" onPress={() => setInline(!inline)}>{t(inline ? "conflictsScreen.sideBySide" : "conflictsScreen.inline")}</Button>
        {truncated ? <p role="alert">{t("conflictsScreen.truncated")}</p> : null}
        <div role="region" aria-label={t("conflictsScreen.compare")} className="diff" data-testid="diff">
          {inline ? (
            diff.lines.map((l, i) => <Line key={i} line={l} />)
          ) : (
            <table>
              <thead><tr><th>{t("conflictsScreen.inDrive")}</th><th>{t("conflictsScreen.copy")}</th></tr></thead>
              <tbody>
                {sideBySide(diff.lines).map((r, i) => (
                  <tr key={i}><td><Line line={r.left} /></td><td><Line line={r.right} /></td></tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        {!truncated && canMerge ? <Button size="sm" onPress={() => onMerge(b.data!.text)}>{t("conflictsScreen.merge")}</Button> : null}
      </div>
    );
  }
  if (left.data?.kind === "image" && right.data?.kind === "image" && left.data.previewUrl && right.data.previewUrl) {
    return (
      <div className="compare images">
        <figure><img src={left.data.previewUrl} alt="" /><figcaption>{t("conflictsScreen.inDrive")}</figcaption></figure>
        <figure><img src={right.data.previewUrl} alt="" /><figcaption>{t("conflictsScreen.copy")}</figcaption></figure>
        <div className="image-overlay">
          <img src={left.data.previewUrl} alt="" />
          <img src={right.data.previewUrl} alt="" style={{ opacity: opacity / 100 }} />
        </div>
        <Slider label={t("conflictsScreen.overlay")} minValue={0} maxValue={100} value={opacity} onChange={setOpacity} formatOptions={kPercent} />
      </div>
    );
  }
  return <p>{t("conflictsScreen.metadataOnly")}</p>;
}

// Saves the merged text to the copy once, then settles; a failed settle
// after a saved upload only settles on the next try.
export function MergeEditor({ initial, save, settle, onFailure }: { initial: string; save: (text: string, saved: boolean) => Promise<void>; settle: () => Promise<void>; onFailure: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(initial);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [failed, setFailed] = useState(false);
  const tooLong = utf8Length(text) > kTextLimit;
  const run = async () => {
    setSaving(true);
    setFailed(false);
    let uploaded = saved;
    try {
      await save(text, saved);
      uploaded = true;
      setSaved(true);
      await settle();
    } catch {
      setFailed(true);
      onFailure();
    } finally {
      setSaved(uploaded);
      setSaving(false);
    }
  };
  return (
    <div className="merge-editor">
      <Field multiline label={t("conflictsScreen.merge")} value={text} isReadOnly={saved} monospace={!usesProportionalFont(text)} onChange={setText} />
      <p>{t("conflictsScreen.mergeHint")}</p>
      {failed ? <p className="danger" role="alert">{t(saved ? "conflictsScreen.mergeSettleFailed" : "conflictsScreen.wrong")}</p> : null}
      <Button variant="primary" isDisabled={saving || tooLong} onPress={() => void run()}>{t("conflictsScreen.saveMerge")}</Button>
    </div>
  );
}

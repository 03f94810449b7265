// The "request files" dialog: creates or edits a file request with the
// form's rules shown beside their fields; after creation it shows the link.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { formatBytes, type Language } from "../format/format";
import { useSharingPlan } from "./plan";
import { editRequestForm, localInput, newRequestForm, requestBody, validateRequest, type FileRequest, type RequestForm, type RequestProblem, type SizeUnit } from "./requestForm";
import { addTypes, kPresets, presetActive, togglePreset, type Preset, type TypesEntry } from "./requestTypes";
import { useFailure } from "../files/dialogs";
import { RecipientPicker } from "./RecipientPicker";
import X from "lucide-react/icons/x";
import { useDatePreferences } from "../ui/desktopParts";
import { useHalfTyped } from "../ui/halfTyped";
import { Banner, Button, Checkbox, DateTimeField, Dialog, Field, IconButton, Select } from "../ui/kit";
import "./sharing.css";

const kProblemKey: Record<string, string> = { tooLong: "titleTooLong" };

export function FileRequestDialog({ target, organizationId, onClose, onSaved }: {
  target: { namespaceId: string; folder: { id: string; name: string } } | { editing: FileRequest };
  organizationId: string;
  onClose: () => void;
  onSaved?: () => void;
}) {
  const { t, i18n } = useTranslation();
  const lang = (i18n.language === "en" ? "en" : "ar") as Language;
  const { api } = useDriveApp();
  const datePrefs = useDatePreferences();
  const plan = useSharingPlan(organizationId);
  const editing = "editing" in target ? target.editing : null;
  const [form, setForm] = useState<RequestForm>(() => (editing ? editRequestForm(editing) : newRequestForm("folder" in target ? target.folder.name : "")));
  const [typed, setTyped] = useState("");
  const [entry, setEntry] = useState<TypesEntry | null>(null);
  const [tried, setTried] = useState(false);
  const [created, setCreated] = useState<FileRequest | null>(null);
  const { error, run } = useFailure();
  const half = useHalfTyped<"expires" | "deadline">();
  const set = <K extends keyof RequestForm>(k: K, v: RequestForm[K]) => setForm({ ...form, [k]: v });
  const problems = validateRequest(form, { nowMs: Date.now(), largestFile: plan?.largestFile ?? null,
    halfTyped: (["expires", "deadline"] as const).filter(half.has), ...(editing ? { currentExpires: localInput(editing.expiresAt) } : {}) });
  const problemOf = (field: RequestProblem["field"]) => {
    const p = problems.find((x) => x.field === field);
    if (!tried || !p) return null;
    const name = p.problem === "tooLong" && field === "message" ? "messageTooLong" : p.problem === "tooMany" ? (field === "types" ? "tooManyTypes" : "tooManyRecipients") : (kProblemKey[p.problem] ?? p.problem);
    const values = "max" in p ? { max: p.max } : "largest" in p ? { size: formatBytes(lang, p.largest) } : {};
    return <div role="alert" className="field-error" data-testid={`problem-${field}`}>{t(`dialogs.fileRequest.problems.${name}`, values)}</div>;
  };
  const title = t(editing ? "dialogs.fileRequest.editTitle" : "dialogs.fileRequest.title");
  const save = () => {
    setTried(true);
    if (problems.length > 0) return;
    void run(async () => {
      if (editing) {
        await api.check(api.PUT("/v1/namespaces/{namespaceId}/file-requests/{requestId}", { params: { namespaceId: editing.namespaceId, requestId: editing.id }, body: requestBody(form, { editing }) }));
        onSaved?.();
        onClose();
      } else if ("folder" in target) {
        const made = await api.check(api.POST<FileRequest>("/v1/namespaces/{namespaceId}/file-requests", { params: { namespaceId: target.namespaceId }, body: requestBody(form, { folderId: target.folder.id }) }));
        onSaved?.();
        setCreated(made);
      }
    });
  };
  const problemAfter = (name: RequestProblem["field"]) => problemOf(name);
  const text = (key: keyof RequestForm & ("title" | "message" | "password" | "maxFiles" | "maxFilesPerUpload"), label: string, more: Record<string, unknown> = {}) => (
    <div className="request-field">
      <Field label={label} value={form[key]} onChange={(v) => set(key, v)} {...more} />
      {problemAfter(key)}
    </div>
  );
  const when = (key: "expires" | "deadline") => (
    <div className="request-field">
      <DateTimeField label={t(`dialogs.fileRequest.${key}`)} value={form[key] || null} onChange={(v) => set(key, v ?? "")}
        onIncompleteChange={half.hear(key)} preferences={datePrefs} />
      {problemAfter(key)}
    </div>
  );
  const size = (key: "maxFileSize" | "maxTotalSize", unitKey: "maxFileSizeUnit" | "maxTotalSizeUnit") => (
    <div className="request-field">
      <div className="request-size">
        <Field label={t(`dialogs.fileRequest.${key}`)} inputMode="decimal" value={form[key]} onChange={(v) => set(key, v)} />
        <Select label={t("dialogs.fileRequest.unitOf", { field: t(`dialogs.fileRequest.${key}`) })} value={form[unitKey]} onChange={(k) => set(unitKey, k as SizeUnit)}
          options={[{ key: "MB", text: "MB" }, { key: "GB", text: "GB" }]} />
      </div>
      {problemAfter(key)}
    </div>
  );
  if (created) {
    return (
      <Dialog isOpen onOpenChange={(open) => !open && onClose()} title={title} testId="request-dialog"
        actions={<Button onPress={onClose}>{t("dialogs.fileRequest.close")}</Button>}>
        <p>{t("dialogs.fileRequest.created")}</p>
        <Field label={t("dialogs.fileRequest.link")} isReadOnly value={created.url ?? ""} />
      </Dialog>
    );
  }
  return (
    <Dialog isOpen onOpenChange={(open) => !open && onClose()} title={title} testId="request-dialog" size="wide"
      actions={<>
        <Button onPress={onClose}>{t("dialogs.fileRequest.cancel")}</Button>
        <Button variant="primary" onPress={save}>{t(editing ? "dialogs.fileRequest.save" : "dialogs.fileRequest.create")}</Button>
      </>}>
      <form className="request-form" onSubmit={(e) => { e.preventDefault(); save(); }}>
        {text("title", t("dialogs.fileRequest.name"))}
        <div className="request-field request-wide">
          <Field label={t("dialogs.fileRequest.message")} multiline value={form.message} onChange={(v) => set("message", v)} />
          {problemAfter("message")}
        </div>
        <Select label={t("dialogs.fileRequest.destination")} value={form.destination} onChange={(k) => set("destination", k as RequestForm["destination"])}
          options={(["folder", "dated"] as const).map((d) => ({ key: d, text: t(`dialogs.fileRequest.destinations.${d}`) }))} />
        {text("password", t("dialogs.fileRequest.password"), { type: "password", ...(editing?.hasPassword ? { help: t("dialogs.fileRequest.keepPassword") } : {}) })}
        {editing?.hasPassword ? <Checkbox isSelected={form.removePassword} onChange={(on) => set("removePassword", on)}>{t("dialogs.fileRequest.removePassword")}</Checkbox> : null}
        {when("expires")}
        {when("deadline")}
        {text("maxFiles", t("dialogs.fileRequest.maxFiles"), { inputMode: "numeric" })}
        {text("maxFilesPerUpload", t("dialogs.fileRequest.maxFilesPerUpload"), { inputMode: "numeric" })}
        {size("maxFileSize", "maxFileSizeUnit")}
        {size("maxTotalSize", "maxTotalSizeUnit")}
        {(["uploaderName", "uploaderEmail"] as const).map((k) => (
          <Select key={k} label={t(`dialogs.fileRequest.${k}`)} value={form[k]} onChange={(v) => set(k, v as RequestForm[typeof k])}
            options={(["off", "optional", "required"] as const).map((a) => ({ key: a, text: t(`dialogs.fileRequest.asks.${a}`) }))} />
        ))}
        <fieldset className="request-types request-wide" data-testid="request-types">
          <legend className="kit-label">{t("dialogs.fileRequest.types")}</legend>
          <div className="request-presets">
            {(Object.keys(kPresets) as Preset[]).map((p) => (
              <Checkbox key={p} isSelected={presetActive(form.types, p)} onChange={() => set("types", togglePreset(form.types, p))}>{t(`dialogs.fileRequest.presets.${p}`)}</Checkbox>
            ))}
          </div>
          <div className="request-type-entry">
            <Field label={t("dialogs.fileRequest.types")} help={t("dialogs.fileRequest.typesHint")} value={typed} onChange={setTyped} />
            <Button onPress={() => { const r = addTypes(form.types, typed); setEntry(r); set("types", r.types); setTyped(""); }}>{t("dialogs.fileRequest.addTypes")}</Button>
          </div>
          <ul className="chips" data-testid="request-type-list">
            {form.types.map((e) => (
              <li key={e} className="share-chip">{e}<IconButton size="sm" icon={X} label={t("dialogs.fileRequest.removeType", { type: e })} onPress={() => set("types", form.types.filter((x) => x !== e))} /></li>
            ))}
          </ul>
          {entry?.refused.length ? <p role="status" data-testid="types-refused">{t("dialogs.fileRequest.refused", { types: entry.refused.join(", ") })}</p> : null}
          {entry?.invalid.length ? <p role="status">{t("dialogs.fileRequest.invalid", { types: entry.invalid.join(", ") })}</p> : null}
          {entry?.overflow.length ? <p role="status">{t("dialogs.fileRequest.overflow", { types: entry.overflow.join(", ") })}</p> : null}
          {problemOf("types")}
        </fieldset>
        <div className="request-field request-wide">
          <RecipientPicker organizationId={organizationId} value={form.recipients} onChange={(ids) => set("recipients", ids)} />
          {problemOf("recipients")}
        </div>
        {error ? <div className="request-wide"><Banner tone="danger">{error}</Banner></div> : null}
      </form>
    </Dialog>
  );
}

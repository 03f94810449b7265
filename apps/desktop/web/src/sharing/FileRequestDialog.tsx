// The "request files" dialog: creates or edits a file request with the
// form's rules shown beside their fields; after creation it shows the link.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { formatBytes, type Language } from "../format/format";
import { useSharingPlan } from "./plan";
import { editRequestForm, localInput, newRequestForm, requestBody, validateRequest, type FileRequest, type RequestForm, type RequestProblem, type SizeUnit } from "./requestForm";
import { addTypes, kPresets, presetActive, togglePreset, type Preset, type TypesEntry } from "./requestTypes";
import { useFailure } from "../files/dialogs";
import { RecipientPicker } from "./RecipientPicker";
import { CloseIcon } from "../ui/icons";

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
  const plan = useSharingPlan(organizationId);
  const editing = "editing" in target ? target.editing : null;
  const [form, setForm] = useState<RequestForm>(() => (editing ? editRequestForm(editing) : newRequestForm("folder" in target ? target.folder.name : "")));
  const [typed, setTyped] = useState("");
  const [entry, setEntry] = useState<TypesEntry | null>(null);
  const [tried, setTried] = useState(false);
  const [created, setCreated] = useState<FileRequest | null>(null);
  const { error, run } = useFailure();
  const set = <K extends keyof RequestForm>(k: K, v: RequestForm[K]) => setForm({ ...form, [k]: v });
  const problems = validateRequest(form, { nowMs: Date.now(), largestFile: plan?.largestFile ?? null, ...(editing ? { currentExpires: localInput(editing.expiresAt) } : {}) });
  const problemOf = (field: RequestProblem["field"]) => {
    const p = problems.find((x) => x.field === field);
    if (!tried || !p) return null;
    const name = p.problem === "tooLong" && field === "message" ? "messageTooLong" : p.problem === "tooMany" ? (field === "types" ? "tooManyTypes" : "tooManyRecipients") : (kProblemKey[p.problem] ?? p.problem);
    const values = "max" in p ? { max: String(p.max) } : "largest" in p ? { size: formatBytes(lang, p.largest) } : {};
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
  const field = (label: string, control: ReactNode, name: RequestProblem["field"] | null = null) => (
    <label>{label}{control}{name ? problemOf(name) : null}</label>
  );
  const size = (key: "maxFileSize" | "maxTotalSize", unitKey: "maxFileSizeUnit" | "maxTotalSizeUnit") => (
    <span>
      <input aria-label={t(`dialogs.fileRequest.${key}`)} inputMode="decimal" value={form[key]} onChange={(e) => set(key, e.target.value)} />
      <select aria-label={`${t(`dialogs.fileRequest.${key}`)} unit`} value={form[unitKey]} onChange={(e) => set(unitKey, e.target.value as SizeUnit)}>
        <option value="MB">MB</option>
        <option value="GB">GB</option>
      </select>
    </span>
  );
  if (created) {
    return (
      <div className="dialog" role="dialog" aria-modal="true" aria-label={title} data-testid="request-dialog">
        <h2>{title}</h2>
        <p>{t("dialogs.fileRequest.created")}</p>
        <input readOnly data-testid="request-link" value={created.url ?? ""} />
        <button type="button" onClick={onClose}>{t("dialogs.fileRequest.close")}</button>
      </div>
    );
  }
  return (
    <div className="dialog request-dialog" role="dialog" aria-modal="true" aria-label={title} data-testid="request-dialog">
      <form onSubmit={(e) => { e.preventDefault(); save(); }}>
        <h2>{title}</h2>
        {field(t("dialogs.fileRequest.name"), <input value={form.title} onChange={(e) => set("title", e.target.value)} />, "title")}
        {field(t("dialogs.fileRequest.message"), <textarea value={form.message} onChange={(e) => set("message", e.target.value)} />, "message")}
        {field(t("dialogs.fileRequest.destination"), (
          <select value={form.destination} onChange={(e) => set("destination", e.target.value as RequestForm["destination"])}>
            <option value="folder">{t("dialogs.fileRequest.destinations.folder")}</option>
            <option value="dated">{t("dialogs.fileRequest.destinations.dated")}</option>
          </select>
        ))}
        {field(t("dialogs.fileRequest.password"), <input type="password" value={form.password} placeholder={editing?.hasPassword ? t("dialogs.fileRequest.keepPassword") : ""} onChange={(e) => set("password", e.target.value)} />, "password")}
        {editing?.hasPassword ? <label><input type="checkbox" checked={form.removePassword} onChange={(e) => set("removePassword", e.target.checked)} />{t("dialogs.fileRequest.removePassword")}</label> : null}
        {field(t("dialogs.fileRequest.expires"), <input type="datetime-local" value={form.expires} onChange={(e) => set("expires", e.target.value)} />, "expires")}
        {field(t("dialogs.fileRequest.deadline"), <input type="datetime-local" value={form.deadline} onChange={(e) => set("deadline", e.target.value)} />, "deadline")}
        {field(t("dialogs.fileRequest.maxFiles"), <input inputMode="numeric" value={form.maxFiles} onChange={(e) => set("maxFiles", e.target.value)} />, "maxFiles")}
        {field(t("dialogs.fileRequest.maxFilesPerUpload"), <input inputMode="numeric" value={form.maxFilesPerUpload} onChange={(e) => set("maxFilesPerUpload", e.target.value)} />, "maxFilesPerUpload")}
        <div>{t("dialogs.fileRequest.maxFileSize")}{size("maxFileSize", "maxFileSizeUnit")}{problemOf("maxFileSize")}</div>
        <div>{t("dialogs.fileRequest.maxTotalSize")}{size("maxTotalSize", "maxTotalSizeUnit")}{problemOf("maxTotalSize")}</div>
        <fieldset data-testid="request-types">
          <legend>{t("dialogs.fileRequest.types")}</legend>
          <div>
            {(Object.keys(kPresets) as Preset[]).map((p) => (
              <label key={p}><input type="checkbox" checked={presetActive(form.types, p)} onChange={() => set("types", togglePreset(form.types, p))} />{t(`dialogs.fileRequest.presets.${p}`)}</label>
            ))}
          </div>
          <input aria-label={t("dialogs.fileRequest.types")} placeholder={t("dialogs.fileRequest.typesHint")} value={typed} onChange={(e) => setTyped(e.target.value)} />
          <button type="button" onClick={() => { const r = addTypes(form.types, typed); setEntry(r); set("types", r.types); setTyped(""); }}>{t("dialogs.fileRequest.addTypes")}</button>
          <ul className="chips" data-testid="request-type-list">
            {form.types.map((e) => <li key={e}>{e} <button type="button" aria-label={t("dialogs.fileRequest.removeType", { type: e })} onClick={() => set("types", form.types.filter((x) => x !== e))}><CloseIcon /></button></li>)}
          </ul>
          {entry?.refused.length ? <p role="status" data-testid="types-refused">{t("dialogs.fileRequest.refused", { types: entry.refused.join(", ") })}</p> : null}
          {entry?.invalid.length ? <p role="status">{t("dialogs.fileRequest.invalid", { types: entry.invalid.join(", ") })}</p> : null}
          {entry?.overflow.length ? <p role="status">{t("dialogs.fileRequest.overflow", { types: entry.overflow.join(", ") })}</p> : null}
          {problemOf("types")}
        </fieldset>
        {(["uploaderName", "uploaderEmail"] as const).map((k) => field(t(`dialogs.fileRequest.${k}`), (
          <select key={k} value={form[k]} onChange={(e) => set(k, e.target.value as RequestForm[typeof k])}>
            {(["off", "optional", "required"] as const).map((a) => <option key={a} value={a}>{t(`dialogs.fileRequest.asks.${a}`)}</option>)}
          </select>
        )))}
        <div>{t("dialogs.fileRequest.recipients")}<RecipientPicker organizationId={organizationId} value={form.recipients} onChange={(ids) => set("recipients", ids)} />{problemOf("recipients")}</div>
        {error ? <div role="alert" className="field-error">{error}</div> : null}
        <button type="button" onClick={onClose}>{t("dialogs.fileRequest.cancel")}</button>
        <button type="submit">{t(editing ? "dialogs.fileRequest.save" : "dialogs.fileRequest.create")}</button>
      </form>
    </div>
  );
}

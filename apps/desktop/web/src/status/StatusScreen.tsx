// The public status screen: components and their states, live incidents,
// maintenance, the past 14 days; staff also get the console to open entries
// and post updates.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useMe } from "../state/queries/common";
import { serviceStatusKeys, serviceStatusQuery } from "../state/queries/serviceStatus";
import { makeDateFormatter, type DateFormatter } from "../format/format";
import { FailureText, useAction } from "../ui/orgParts";
import { useDatePreferences } from "../ui/desktopParts";
import { useHalfTyped } from "../ui/halfTyped";
import { Banner, Button, Checkbox, Chip, DateTimeField, Field, Select, type Tone } from "../ui/kit";
import "./status.css";
import {
  checkEntry, checkUpdate, closes, entryBody, entryTitle, historyDays, kComponents, stepsOf, updateMessage,
  type EntryForm, type EntryKind, type StatusEntry, type Texts,
} from "./statusView";

// A component's state as the tone of its chip.
const kStateTones: Record<string, Tone> = { operational: "success", degraded: "warning", outage: "danger", maintenance: "info" };

function useStatus(staff: boolean) {
  const { api } = useDriveApp();
  return useQuery(serviceStatusQuery(api, staff));
}

export function StatusScreen() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language === "en" ? "en" : "ar";
  const me = useMe();
  const staff = me.data?.platformStaff === true;
  const status = useStatus(staff);
  const dates = makeDateFormatter(lang);
  // History days are UTC dates; shown as such whatever the local zone.
  const days = makeDateFormatter(lang, {}, "UTC");
  const s = status.data;
  return (
    <section className="screen status-screen" data-screen="status">
      <h1>{t("statusPage.title")}</h1>
      <FailureText error={status.error} />
      {s ? (
        <>
          <ul aria-label={t("statusPage.components")} className="card status-components-list">
            {(s.components ?? []).map((c) => (
              <li key={c.id} data-component={c.id} data-state={c.state}>
                <span>{t(`statusPage.componentNames.${c.id}`)}:</span> <Chip tone={kStateTones[c.state] ?? "neutral"}>{t(`statusPage.states.${c.state}`)}</Chip>
              </li>
            ))}
          </ul>
          <EntryList label={t("statusPage.incidents")} empty={t("statusPage.noIncidents")} entries={s.incidents ?? []} dates={dates} staff={staff} />
          <EntryList label={t("statusPage.maintenance")} empty={t("statusPage.noMaintenance")} entries={s.maintenances ?? []} dates={dates} staff={staff} />
          <section aria-label={t("statusPage.history")} className="card status-history">
            <h2>{t("statusPage.history")}</h2>
            {historyDays(s.history ?? [], Date.now()).map((d) => (
              <div key={d.day} data-day={d.day}>
                <h3>{days.date(Date.parse(d.day))}</h3>
                {d.entries.length === 0 ? <p>{t("statusPage.quietDay")}</p> : (
                  <ul>{d.entries.map((e) => <li key={e.id}>{entryTitle(e, lang)}</li>)}</ul>
                )}
              </div>
            ))}
          </section>
        </>
      ) : null}
      {staff ? <OpenEntry /> : null}
    </section>
  );
}

function EntryList({ label, empty, entries, dates, staff }: { label: string; empty: string; entries: StatusEntry[]; dates: DateFormatter; staff: boolean }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language === "en" ? "en" : "ar";
  return (
    <section aria-label={label} className="card">
      <h2>{label}</h2>
      {entries.length === 0 ? <p>{empty}</p> : null}
      {entries.map((e) => (
        <article key={e.id} data-entry={e.id} data-impact={e.impact}>
          <h3>{entryTitle(e, lang)}</h3>
          {e.status ? <p>{t(`statusPage.steps.${e.status}`)}</p> : null}
          {e.startsAt && e.kind === "maintenance" ? <p>{dates.dateTime(Date.parse(e.startsAt))}{e.endsAt ? ` – ${dates.dateTime(Date.parse(e.endsAt))}` : ""}</p> : null}
          <ol>
            {(e.updates ?? []).map((u) => (
              <li key={u.at + u.status}>{t(`statusPage.steps.${u.status}`)} · {dates.dateTime(Date.parse(u.at))}: {updateMessage(u, lang)}</li>
            ))}
          </ol>
          {staff && e.kind ? <PostUpdate entry={e} kind={e.kind} /> : null}
        </article>
      ))}
    </section>
  );
}

function TextPair({ label, value, onChange }: { label: string; value: Texts; onChange: (v: Texts) => void }) {
  const { t } = useTranslation();
  return (
    <div className="status-pair">
      <Field multiline dir="ltr" label={`${label} (${t("statusPage.console.english")})`} value={value.en} onChange={(en) => onChange({ ...value, en })} />
      <Field multiline dir="rtl" label={`${label} (${t("statusPage.console.arabic")})`} value={value.ar} onChange={(ar) => onChange({ ...value, ar })} />
    </div>
  );
}

function PostUpdate({ entry, kind }: { entry: StatusEntry; kind: EntryKind }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const steps = stepsOf(kind).filter((s) => s !== stepsOf(kind)[0]);
  const [step, setStep] = useState(steps[0]!);
  const [message, setMessage] = useState<Texts>({ en: "", ar: "" });
  const [problem, setProblem] = useState<string | undefined>();
  const action = useAction();
  const post = () => {
    const p = checkUpdate(message);
    setProblem(p);
    if (p) return;
    void action.run(async () => {
      await api.check(api.POST("/v1/platform/status/incidents/{incidentId}/updates", {
        params: { incidentId: entry.id }, body: { status: step, message: { en: message.en.trim(), ar: message.ar.trim() } },
      }));
      setMessage({ en: "", ar: "" });
      await queries.invalidateQueries({ queryKey: serviceStatusKeys.all });
    });
  };
  return (
    <form aria-label={t("statusPage.console.update")} className="status-form" onSubmit={(e) => { e.preventDefault(); post(); }}>
      <Select label={t("statusPage.console.step")} value={step} onChange={setStep}
        options={steps.map((s) => ({ key: s, text: `${t(`statusPage.steps.${s}`)}${closes(s) ? ` (${t("statusPage.console.closes")})` : ""}` }))} />
      <TextPair label={t("statusPage.console.message")} value={message} onChange={setMessage} />
      <div><Button type="submit" variant="primary" isDisabled={action.busy}>{t("statusPage.console.post")}</Button></div>
      {problem ? <Banner tone="danger">{t(problem)}</Banner> : null}
      <FailureText error={action.error} />
    </form>
  );
}

const kEmptyForm: EntryForm = {
  kind: "incident", impact: "minor", components: [], title: { en: "", ar: "" }, message: { en: "", ar: "" }, startsAt: "", endsAt: "",
};

function OpenEntry() {
  const { t } = useTranslation();
  const datePrefs = useDatePreferences();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [form, setForm] = useState<EntryForm>(kEmptyForm);
  const [problem, setProblem] = useState<string | undefined>();
  const half = useHalfTyped<"startsAt" | "endsAt">();
  const action = useAction();
  const open = () => {
    const p = half.any ? "statusPage.console.windowIncomplete" : checkEntry(form);
    setProblem(p);
    if (p) return;
    void action.run(async () => {
      await api.check(api.POST("/v1/platform/status/incidents", { body: entryBody(form) }));
      setForm(kEmptyForm);
      await queries.invalidateQueries({ queryKey: serviceStatusKeys.all });
    });
  };
  const toggle = (c: string) =>
    setForm({ ...form, components: form.components.includes(c) ? form.components.filter((x) => x !== c) : [...form.components, c] });
  return (
    <form aria-label={t("statusPage.console.title")} className="card status-form" onSubmit={(e) => { e.preventDefault(); open(); }}>
      <h2>{t("statusPage.console.title")}</h2>
      <div className="status-choices">
        <Select label={t("statusPage.console.kind")} value={form.kind} onChange={(k) => setForm({ ...form, kind: k as EntryKind })}
          options={[{ key: "incident", text: t("statusPage.console.incident") }, { key: "maintenance", text: t("statusPage.console.maintenance") }]} />
        <Select label={t("statusPage.console.impact")} value={form.impact} onChange={(k) => setForm({ ...form, impact: k as EntryForm["impact"] })}
          options={[{ key: "minor", text: t("statusPage.console.minor") }, { key: "major", text: t("statusPage.console.major") }]} />
      </div>
      <fieldset className="status-components">
        <legend className="kit-label">{t("statusPage.components")}</legend>
        {kComponents.map((c) => (
          <Checkbox key={c} isSelected={form.components.includes(c)} onChange={() => toggle(c)}>{t(`statusPage.componentNames.${c}`)}</Checkbox>
        ))}
      </fieldset>
      <TextPair label={t("statusPage.console.entryTitle")} value={form.title} onChange={(title) => setForm({ ...form, title })} />
      <TextPair label={t("statusPage.console.message")} value={form.message} onChange={(message) => setForm({ ...form, message })} />
      {form.kind === "maintenance" ? (
        <>
          <DateTimeField label={t("statusPage.console.startsAt")} value={form.startsAt || null} onChange={(v) => setForm((f) => ({ ...f, startsAt: v ?? "" }))}
            onIncompleteChange={half.hear("startsAt")} preferences={datePrefs} />
          <DateTimeField label={t("statusPage.console.endsAt")} value={form.endsAt || null} onChange={(v) => setForm((f) => ({ ...f, endsAt: v ?? "" }))}
            onIncompleteChange={half.hear("endsAt")} preferences={datePrefs} />
        </>
      ) : null}
      <div><Button type="submit" variant="primary" isDisabled={action.busy}>{t("statusPage.console.open")}</Button></div>
      {problem ? <Banner tone="danger">{t(problem)}</Banner> : null}
      <FailureText error={action.error} />
    </form>
  );
}

// What the status screen shows from the service's answer: texts in the
// page's language, the incidents of the past 14 days by day, and the staff
// console's form rules (an entry's fields, and which updates each kind takes).
import type { EntryKind, FullStatus, StatusEntry, StatusUpdate } from "../state/queries/serviceStatus";

export const kComponents = ["web", "transfers", "sync", "links", "email", "search", "previews"] as const;
export const kComponentStates = ["operational", "degraded", "outage", "maintenance"] as const;
export const kIncidentSteps = ["investigating", "identified", "monitoring", "resolved"] as const;
export const kMaintenanceSteps = ["scheduled", "in_progress", "completed"] as const;
export const kMaxStatusText = 2000;
export const kHistoryDays = 14;
const kDayMs = 86_400_000;

export type { EntryKind, FullStatus, StatusEntry, StatusUpdate };

// The text of the page's language, else the other one.
export function inLanguage(lang: "en" | "ar", en: string | undefined, ar: string | undefined): string {
  return (lang === "en" ? en || ar : ar || en) ?? "";
}

export function entryTitle(e: StatusEntry, lang: "en" | "ar"): string {
  return inLanguage(lang, e.titleEn, e.titleAr);
}

export function updateMessage(u: StatusUpdate, lang: "en" | "ar"): string {
  return inLanguage(lang, u.messageEn, u.messageAr);
}

export interface HistoryDay {
  day: string; // YYYY-MM-DD, UTC
  entries: StatusEntry[];
}

// The past 14 days, today first, each with the entries closed (or, without
// a close time, opened) on it; older entries are left out.
export function historyDays(history: StatusEntry[], now: number): HistoryDay[] {
  const today = Math.floor(now / kDayMs);
  const days: HistoryDay[] = [];
  for (let i = 0; i < kHistoryDays; i += 1) days.push({ day: new Date((today - i) * kDayMs).toISOString().slice(0, 10), entries: [] });
  for (const e of history) {
    const at = Date.parse(e.closedAt ?? e.createdAt ?? "");
    if (Number.isNaN(at)) continue;
    const index = today - Math.floor(at / kDayMs);
    if (index >= 0 && index < kHistoryDays) days[index]!.entries.push(e);
  }
  return days;
}

export function stepsOf(kind: EntryKind): readonly string[] {
  return kind === "incident" ? kIncidentSteps : kMaintenanceSteps;
}

export function closes(step: string): boolean {
  return step === "resolved" || step === "completed";
}

export interface Texts {
  en: string;
  ar: string;
}

export interface EntryForm {
  kind: EntryKind;
  impact: "minor" | "major";
  components: string[];
  title: Texts;
  message: Texts;
  startsAt: string; // local date-time ("2024-03-01T09:30"); maintenance only
  endsAt: string;
}

// Counted in characters, not UTF-16 units.
function textProblem(t: Texts): string | undefined {
  for (const v of [t.en, t.ar]) {
    const n = [...v.trim()].length;
    if (n === 0) return "statusPage.console.textRequired";
    if (n > kMaxStatusText) return "statusPage.console.textTooLong";
  }
  return undefined;
}

export function checkUpdate(message: Texts): string | undefined {
  return textProblem(message);
}

export function checkEntry(f: EntryForm): string | undefined {
  if (f.components.length === 0) return "statusPage.console.componentsRequired";
  const text = textProblem(f.title) ?? textProblem(f.message);
  if (text) return text;
  if (f.kind === "maintenance") {
    const start = Date.parse(f.startsAt);
    const end = Date.parse(f.endsAt);
    if (Number.isNaN(start) || Number.isNaN(end) || end <= start) return "statusPage.console.windowInvalid";
  }
  return undefined;
}

export function entryBody(f: EntryForm): Record<string, unknown> {
  const trim = (t: Texts) => ({ en: t.en.trim(), ar: t.ar.trim() });
  return {
    kind: f.kind,
    impact: f.impact,
    components: f.components,
    title: trim(f.title),
    message: trim(f.message),
    ...(f.kind === "maintenance" ? { startsAt: new Date(f.startsAt).toISOString(), endsAt: new Date(f.endsAt).toISOString() } : {}),
  };
}

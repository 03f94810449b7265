// Numbers, byte sizes, dates and relative times in the page's language and
// the account's date-time preferences. Formatters are cached by locale and
// options.
export type Language = "ar" | "en";

export interface DateTimePreferences {
  calendar?: "hijri" | "gregorian";
  dateFormat?: "system" | "short" | "medium" | "long" | "numeric";
  timeFormat?: "system" | "h12" | "h24";
  weekStart?: "system" | "sat" | "sun" | "mon";
  secondaryCalendar?: boolean;
  showClock?: boolean;
}

export const numberLocale = (lang: Language) => (lang === "ar" ? "ar-EG" : "en-US");
// Digits of either set (Western, Arabic-Indic) written in the language's own:
// Arabic-Indic in Arabic, Western in English. Other characters stay.
export function inLanguageDigits(lang: Language, text: string): string {
  return lang === "ar"
    ? text.replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + Number(d)))
    : text.replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
}

// A number field's committed value as the ASCII text the form rules read;
// empty when the field was cleared (NaN).
export const numberText = (n: number): string => (Number.isNaN(n) ? "" : String(n));

// The language a locale of the page stands for (the kit's controls know only the locale).
export const languageOfLocale = (locale: string): Language => (locale.startsWith("en") ? "en" : "ar");

// The clock times are shown and typed in: the preference, else 12 hours in
// English and 24 in Arabic.
export const hourCycleOf = (lang: Language, timeFormat?: DateTimePreferences["timeFormat"]): 12 | 24 =>
  timeFormat === "h12" ? 12 : timeFormat === "h24" ? 24 : lang === "en" ? 12 : 24;

const cache = new Map<string, unknown>();
function cached<T>(kind: string, locale: string, options: object, make: () => T): T {
  const key = `${kind}|${locale}|${JSON.stringify(options)}`;
  let value = cache.get(key) as T | undefined;
  if (value === undefined) {
    value = make();
    cache.set(key, value);
  }
  return value;
}

export function formatNumber(lang: Language, n: number, options: Intl.NumberFormatOptions = {}): string {
  const locale = numberLocale(lang);
  return cached("n", locale, options, () => new Intl.NumberFormat(locale, options)).format(n);
}

const kUnits = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

export function byteParts(bytes: number): { value: number; unit: (typeof kUnits)[number] } {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < kUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return { value, unit: kUnits[unit]! };
}

export function formatBytes(lang: Language, bytes: number): string {
  const { value, unit } = byteParts(bytes);
  const digits = unit === "B" ? 0 : 1;
  return `${formatNumber(lang, value, { maximumFractionDigits: digits })} ${unit}`;
}

export function isolate(text: string): string {
  return `\u2068${text}\u2069`;
}

// The characters that embed, override or isolate a direction. Inside a
// name they would make "invoice\u202Efdp.exe" read as "invoiceexe.pdf", so
// a name shows each as its code point ("[U+202E]") instead.
const kDirectionControls = /[\u202A-\u202E\u2066-\u2069]/g;

export function showControls(name: string): string {
  return name.replace(kDirectionControls, (c) => `[U+${c.codePointAt(0)!.toString(16).toUpperCase()}]`);
}

// A user's name for something (a file, a folder, a person), put into a
// sentence: its controls shown, and isolated from the words around it.
export function isolateName(name: string): string {
  return isolate(showControls(name));
}

// The first letter of each of the first two words; punctuation is no letter
// and a word of punctuation alone ("&") is no word.
export function initials(name: string): string {
  return name
    .split(/\s+/)
    .map((w) => w.match(/[\p{L}\p{N}]/u)?.[0] ?? "")
    .filter((letter) => letter !== "")
    .slice(0, 2)
    .join("");
}

export function joinList(lang: Language, items: string[]): string {
  return items.join(lang === "ar" ? "، " : ", ");
}

function validZone(zone: string | undefined): string | undefined {
  if (!zone) return undefined;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return zone;
  } catch {
    return undefined;
  }
}

// A relative time counts in the first step whose limit lies beyond its
// distance (in seconds), rounded to whole units; under 45 s it reads "now",
// and from 7 days on it is a date.
const kRelativeSteps = [
  { below: 45, unit: "second", seconds: 45 },
  { below: 3600, unit: "minute", seconds: 60 },
  { below: 86400, unit: "hour", seconds: 3600 },
  { below: 7 * 86400, unit: "day", seconds: 86400 },
] as const;

const relativeStep = (abs: number) => kRelativeSteps.find((s) => abs < s.below);

// When the relative text of the past time `at` reads differently next, in
// ms, or null when it never will (it is a date by now). A time still ahead
// is looked at again a second later.
export function nextRelativeChange(at: number, now: number): number | null {
  if (at > now) return now + 1000;
  const abs = (now - at) / 1000;
  const step = relativeStep(abs);
  if (!step) return null;
  if (step.unit === "second") return at + step.below * 1000;
  // The count rounds as `relative` rounds a time past (a half rounds down),
  // so it grows just after k + 0.5 units.
  const count = -Math.round(-abs / step.seconds);
  return Math.min(at + (count + 0.5) * step.seconds * 1000 + 1, at + step.below * 1000);
}

export interface DateFormatter {
  locale: string;
  timeZone: string | undefined;
  date(value: Date | number): string;
  time(value: Date | number): string;
  dateTime(value: Date | number): string;
  relative(value: Date | number, now?: number): string;
}

// The calendar dates are shown and typed in: the preference, else Hijri in
// Arabic and Gregorian in English.
export const calendarOf = (lang: Language, calendar?: DateTimePreferences["calendar"]): "hijri" | "gregorian" =>
  calendar ?? (lang === "ar" ? "hijri" : "gregorian");

// The first day of a calendar's week: the preference, else Saturday in
// Arabic and Sunday in English.
export const weekStartOf = (lang: Language, weekStart?: DateTimePreferences["weekStart"]): "sat" | "sun" | "mon" =>
  weekStart && weekStart !== "system" ? weekStart : lang === "ar" ? "sat" : "sun";

export function dateLocale(lang: Language, calendar: "hijri" | "gregorian"): string {
  return `${numberLocale(lang)}-u-ca-${calendar === "hijri" ? "islamic-umalqura" : "gregory"}-nu-${lang === "ar" ? "arab" : "latn"}`;
}

export function makeDateFormatter(lang: Language, prefs: DateTimePreferences = {}, timeZone?: string): DateFormatter {
  const calendar = calendarOf(lang, prefs.calendar);
  const secondary = prefs.secondaryCalendar ?? lang === "ar";
  const style = prefs.dateFormat && prefs.dateFormat !== "system" ? prefs.dateFormat : lang === "ar" ? "long" : "medium";
  const hour12 = hourCycleOf(lang, prefs.timeFormat) === 12;
  const zone = validZone(timeZone);
  const locale = dateLocale(lang, calendar);
  const other = dateLocale(lang, calendar === "hijri" ? "gregorian" : "hijri");
  const tz = zone ? { timeZone: zone } : {};

  const oneDate = (loc: string, v: Date | number) => {
    if (style === "numeric") {
      const parts = cached("d", loc, { n: 1, ...tz }, () =>
        new Intl.DateTimeFormat(loc, { year: "numeric", month: "2-digit", day: "2-digit", ...tz }),
      ).formatToParts(v);
      const get = (t: string) => parts.find((p) => p.type === t)?.value ?? "";
      return `${get("year")}-${get("month")}-${get("day")}`;
    }
    return cached("d", loc, { style, ...tz }, () => new Intl.DateTimeFormat(loc, { dateStyle: style, ...tz })).format(v);
  };
  const date = (v: Date | number) => (secondary ? `${oneDate(locale, v)} (${oneDate(other, v)})` : oneDate(locale, v));
  const time = (v: Date | number) =>
    cached("t", locale, { hour12, ...tz }, () =>
      new Intl.DateTimeFormat(locale, { hour: "numeric", minute: "2-digit", hourCycle: hour12 ? "h12" : "h23", ...tz }),
    ).format(v);
  const rel = cached("r", numberLocale(lang), {}, () => new Intl.RelativeTimeFormat(numberLocale(lang), { numeric: "auto" }));
  return {
    locale,
    timeZone: zone,
    date,
    time,
    dateTime: (v) => `${date(v)}${lang === "ar" ? "، " : ", "}${time(v)}`,
    relative(v, now = Date.now()) {
      const at = typeof v === "number" ? v : v.getTime();
      const seconds = (at - now) / 1000;
      const step = relativeStep(Math.abs(seconds));
      if (!step) return date(at);
      return rel.format(step.unit === "second" ? 0 : Math.round(seconds / step.seconds), step.unit);
    },
  };
}

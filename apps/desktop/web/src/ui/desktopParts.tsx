// Small pieces the desktop screens share: chips, notices, and the
// formatters of the page language.
import { useMemo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { formatBytes, formatNumber, isolate, makeDateFormatter, type DateTimePreferences, type Language } from "../format/format";
import { useMe } from "../state/queries/common";

// The tones a chip or notice takes.
export type Tone = "success" | "info" | "warning" | "neutral" | "danger";

export interface Formats {
  lang: Language;
  n: (value: number) => string;
  size: (bytes: number) => string;
  dateTime: (value: string | number) => string;
  date: (value: string | number) => string;
  relative: (value: string | number, now?: number) => string;
}

// The account's date-time preferences, for the formatters and the date fields.
export function useDatePreferences(): DateTimePreferences | undefined {
  return useMe().data?.dateTimePreferences as DateTimePreferences | undefined;
}

export function useFormats(): Formats {
  const { i18n } = useTranslation();
  const me = useMe();
  const lang: Language = i18n.language === "en" ? "en" : "ar";
  const prefs = useDatePreferences();
  const zone = me.data?.timeZone;
  return useMemo(() => {
    const dates = makeDateFormatter(lang, prefs, zone);
    const at = (v: string | number) => (typeof v === "number" ? v : Date.parse(v));
    return {
      lang,
      n: (value) => formatNumber(lang, value),
      size: (bytes) => isolate(formatBytes(lang, bytes)),
      dateTime: (v) => isolate(dates.dateTime(at(v))),
      date: (v) => isolate(dates.date(at(v))),
      relative: (v, now) => dates.relative(at(v), now),
    };
  }, [lang, prefs, zone]);
}

export function Chip({ tone, children }: { tone: Tone; children: ReactNode }) {
  return <span className={`chip ${tone}`} data-tone={tone}>{children}</span>;
}

export function Notice({ tone, title, children, testId }: { tone: Tone; title?: ReactNode; children?: ReactNode; testId?: string }) {
  return (
    <div className={`banner ${tone}`} role={tone === "danger" ? "alert" : "status"} data-testid={testId}>
      {title ? <strong>{title}</strong> : null}
      {children ? <div>{children}</div> : null}
    </div>
  );
}

export function Placeholders({ count }: { count: number }) {
  return <>{Array.from({ length: count }, (_, i) => <div key={i} className="placeholder-line" aria-hidden="true" />)}</>;
}

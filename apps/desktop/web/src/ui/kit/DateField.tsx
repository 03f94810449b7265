// A date, or a date and time, typed part by part in the language's digits
// and order, or picked from a month calendar that opens from the button at
// its end. It shows the calendar, clock and first weekday of the account's
// date-time preferences (`preferences`; the language's defaults without
// them), so Arabic types Hijri dates by default. Values are always ISO
// texts of the Gregorian local day or time, without a zone: "2024-03-01"
// for a date, "2024-03-01T09:30" with the time (the form a browser's own
// date inputs give); null when the field is empty or not yet complete.
// Since null is both, `onIncompleteChange` tells a half-typed entry (some
// parts typed, some not) apart from an empty one, so a form can refuse it.
// Names of the calendar's buttons come from the library in the language of
// the page.
import { parseDate, parseDateTime, type CalendarDate, type CalendarDateTime } from "@internationalized/date";
import { useContext, useEffect, useMemo, useRef } from "react";
import ChevronDown from "lucide-react/icons/chevron-down";
import ChevronLeft from "lucide-react/icons/chevron-left";
import ChevronRight from "lucide-react/icons/chevron-right";
import {
  Button as AriaButton, Calendar, CalendarCell, CalendarGrid, DateFieldStateContext, DateInput, DatePicker, DateSegment, Dialog, FieldError, Group, Heading,
  I18nProvider, Label, Text, useLocale, type DateSegmentProps,
} from "react-aria-components";
import { calendarOf, dateLocale, hourCycleOf, languageOfLocale, weekStartOf, type DateTimePreferences } from "../../format/format";
import { Popover } from "./Popover";

export interface DateFieldProps {
  label: string;
  value: string | null;
  onChange: (value: string | null) => void;
  help?: string;
  error?: string | undefined;
  isRequired?: boolean;
  isDisabled?: boolean;
  preferences?: DateTimePreferences | undefined;
  // Hears true while some parts are typed and others not (the value is
  // then null, or the last whole value), false once it is whole or empty.
  onIncompleteChange?: (incomplete: boolean) => void;
}

// Their ISO text is of the Gregorian day whatever calendar they hold.
type Day = CalendarDate | CalendarDateTime;

// A text that does not parse reads as an empty field.
function read(parse: (text: string) => Day, text: string | null): Day | null {
  if (!text) return null;
  try {
    return parse(text);
  } catch {
    return null;
  }
}

// A part of the entry that also tells, from the field's own state, whether
// the entry is half typed; every part tells, the field hears each change once.
function Part({ segment, onIncomplete }: { segment: DateSegmentProps["segment"]; onIncomplete: (incomplete: boolean) => void }) {
  const state = useContext(DateFieldStateContext);
  const editable = state?.segments.filter((s) => s.isEditable) ?? [];
  const blanks = editable.filter((s) => s.isPlaceholder).length;
  const incomplete = blanks > 0 && blanks < editable.length;
  useEffect(() => onIncomplete(incomplete), [incomplete, onIncomplete]);
  return <DateSegment segment={segment} className="kit-date-segment" />;
}

function Picker({ label, help, error, isRequired, isDisabled, value, onChange, onIncompleteChange, granularity, preferences = {} }: Omit<DateFieldProps, "value" | "onChange"> & {
  value: Day | null;
  onChange: (value: Day | null) => void;
  granularity: "day" | "minute";
}) {
  const { locale, direction } = useLocale();
  const lang = languageOfLocale(locale);
  const Back = direction === "rtl" ? ChevronRight : ChevronLeft;
  const Forth = direction === "rtl" ? ChevronLeft : ChevronRight;
  const heard = useRef(false);
  const latest = useRef(onIncompleteChange);
  latest.current = onIncompleteChange;
  const onIncomplete = useRef((incomplete: boolean) => {
    if (heard.current === incomplete) return;
    heard.current = incomplete;
    latest.current?.(incomplete);
  }).current;
  // A field taken away is no longer half typed.
  useEffect(() => () => onIncomplete(false), [onIncomplete]);
  return (
    <I18nProvider locale={dateLocale(lang, calendarOf(lang, preferences.calendar))}>
      <DatePicker
        className="kit-field kit-date"
        value={value}
        onChange={onChange}
        granularity={granularity}
        hourCycle={hourCycleOf(lang, preferences.timeFormat)}
        firstDayOfWeek={weekStartOf(lang, preferences.weekStart)}
        isInvalid={Boolean(error)}
        {...(isRequired ? { isRequired } : {})}
        {...(isDisabled ? { isDisabled } : {})}
      >
        <Label className="kit-label">{label}</Label>
        <Group className="kit-input kit-date-box">
          <DateInput className="kit-date-input">{(segment) => <Part segment={segment} onIncomplete={onIncomplete} />}</DateInput>
          <AriaButton className="kit-date-button"><ChevronDown aria-hidden size={16} /></AriaButton>
        </Group>
        {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
        <FieldError className="kit-error"><span role="alert">{error}</span></FieldError>
        <Popover className="kit-date-popover" placement="bottom end">
          <Dialog className="kit-date-dialog">
            <Calendar className="kit-calendar">
              <header className="kit-calendar-head">
                <AriaButton slot="previous" className="kit-calendar-step"><Back aria-hidden size={16} /></AriaButton>
                <Heading className="kit-calendar-title" />
                <AriaButton slot="next" className="kit-calendar-step"><Forth aria-hidden size={16} /></AriaButton>
              </header>
              <CalendarGrid className="kit-calendar-grid">{(date) => <CalendarCell date={date} className="kit-calendar-cell" />}</CalendarGrid>
            </Calendar>
          </Dialog>
        </Popover>
      </DatePicker>
    </I18nProvider>
  );
}

// The library starts the entry again whenever its value is a new object, so
// the same text keeps the same object: a screen drawn again while a whole
// value is being retyped keeps what was typed.
export function DateField({ value, onChange, ...rest }: DateFieldProps) {
  const day = useMemo(() => read(parseDate, value), [value]);
  return <Picker {...rest} granularity="day" value={day} onChange={(d) => onChange(d ? d.toString() : null)} />;
}

// The time to the minute; seconds are never asked.
export function DateTimeField({ value, onChange, ...rest }: DateFieldProps) {
  const time = useMemo(() => read(parseDateTime, value), [value]);
  return <Picker {...rest} granularity="minute" value={time} onChange={(d) => onChange(d ? d.toString().slice(0, 16) : null)} />;
}

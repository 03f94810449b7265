// A date, or a date and time, typed part by part in the language's digits
// and order, or picked from a month calendar that opens from the button at
// its end. It shows the calendar, clock and first weekday of the account's
// date-time preferences (`preferences`; the language's defaults without
// them), so Arabic types Hijri dates by default. Values are always ISO
// texts of the Gregorian local day or time, without a zone: "2024-03-01"
// for a date, "2024-03-01T09:30" with the time (the form a browser's own
// date inputs give); null when the field is empty or not yet complete.
// Names of the calendar's buttons come from the library in the language of
// the page.
import { parseDate, parseDateTime, type CalendarDate, type CalendarDateTime } from "@internationalized/date";
import ChevronDown from "lucide-react/icons/chevron-down";
import ChevronLeft from "lucide-react/icons/chevron-left";
import ChevronRight from "lucide-react/icons/chevron-right";
import {
  Button as AriaButton, Calendar, CalendarCell, CalendarGrid, DateInput, DatePicker, DateSegment, Dialog, FieldError, Group, Heading, I18nProvider, Label, Text,
  useLocale,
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

function Picker({ label, help, error, isRequired, isDisabled, value, onChange, granularity, preferences = {} }: Omit<DateFieldProps, "value" | "onChange"> & {
  value: Day | null;
  onChange: (value: Day | null) => void;
  granularity: "day" | "minute";
}) {
  const { locale, direction } = useLocale();
  const lang = languageOfLocale(locale);
  const Back = direction === "rtl" ? ChevronRight : ChevronLeft;
  const Forth = direction === "rtl" ? ChevronLeft : ChevronRight;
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
          <DateInput className="kit-date-input">{(segment) => <DateSegment segment={segment} className="kit-date-segment" />}</DateInput>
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

export function DateField({ value, onChange, ...rest }: DateFieldProps) {
  return <Picker {...rest} granularity="day" value={read(parseDate, value)} onChange={(d) => onChange(d ? d.toString() : null)} />;
}

// The time to the minute; seconds are never asked.
export function DateTimeField({ value, onChange, ...rest }: DateFieldProps) {
  return <Picker {...rest} granularity="minute" value={read(parseDateTime, value)} onChange={(d) => onChange(d ? d.toString().slice(0, 16) : null)} />;
}

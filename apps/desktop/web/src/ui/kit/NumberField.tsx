// A number with its label, an optional help line and an error. It is shown
// in the language's digits, and digits typed in the other set (Western or
// Arabic-Indic) are written in the language's as they are typed; on Enter or on leaving the field it is kept within
// `minValue`..`maxValue` and on `step`, and the arrow keys step it.
// `onChange` hears only committed values (NaN when emptied). With
// `dropOnBlur`, a value left without Enter is dropped and the field shows
// its value again (a "go to" field). `inline` puts the label beside the
// field, for a tool bar.
import type { FocusEvent, FormEvent } from "react";
import { useEffect, useRef } from "react";
import { FieldError, Input, Label, NumberField as AriaNumberField, Text, useLocale, type NumberFieldProps as AriaNumberFieldProps } from "react-aria-components";
import { inLanguageDigits, languageOfLocale } from "../../format/format";
import { classes } from "./classes";

export interface NumberFieldProps extends Omit<AriaNumberFieldProps, "className" | "children" | "isInvalid"> {
  label: string;
  help?: string;
  error?: string | undefined;
  dropOnBlur?: boolean;
  inline?: boolean;
  // Sizes the input (a tool bar's page field is narrow).
  className?: string;
}

const kValueSetter = typeof HTMLInputElement === "undefined" ? undefined : Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;

function put(el: HTMLInputElement, text: string, start: number | null, end: number | null) {
  kValueSetter?.call(el, text);
  el.setSelectionRange(start, end);
}

export function NumberField({ label, help, error, dropOnBlur, inline, className, onChange, ...rest }: NumberFieldProps) {
  // Leaving the field commits before the field's own blur handler returns;
  // the capture phase marks the commit as one to drop.
  const leaving = useRef(false);
  const hear = (value: number) => {
    if (dropOnBlur && leaving.current) return;
    onChange?.(value);
  };
  // The library keeps the digit set it was typed in, and refuses a key of
  // the other set after digits of one. A typed key of the other set is put
  // in as the language's digit instead, and a pasted or filled text
  // rewritten before the library reads it; the caret stays in place. The
  // element's own setter is passed by, so React still sees a change.
  const lang = languageOfLocale(useLocale().locale);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    const typed = (e: InputEvent) => {
      if (!e.data) return;
      const text = inLanguageDigits(lang, e.data);
      if (text === e.data) return;
      e.preventDefault();
      const [start, end] = [el.selectionStart ?? el.value.length, el.selectionEnd ?? el.value.length];
      const at = start + text.length;
      put(el, el.value.slice(0, start) + text + el.value.slice(end), at, at);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    el.addEventListener("beforeinput", typed, { capture: true });
    return () => el.removeEventListener("beforeinput", typed, { capture: true });
  }, [lang]);
  // On a switch of language the library formats the value again, but in
  // the digit set of the text it held; the text is put in the new
  // language's digits through the input, so the library reads it from there.
  const shownIn = useRef(lang);
  useEffect(() => {
    const el = input.current;
    if (!el || shownIn.current === lang) return;
    shownIn.current = lang;
    const text = inLanguageDigits(lang, el.value);
    if (text === el.value) return;
    put(el, text, el.selectionStart, el.selectionEnd);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, [lang]);
  const onInputCapture = (e: FormEvent<HTMLInputElement>) => {
    const el = e.currentTarget;
    const text = inLanguageDigits(lang, el.value);
    if (text !== el.value) put(el, text, el.selectionStart, el.selectionEnd);
  };
  const onBlurCapture = dropOnBlur ? (_: FocusEvent) => void (leaving.current = true) : undefined;
  const onFocusCapture = dropOnBlur ? (_: FocusEvent) => void (leaving.current = false) : undefined;
  return (
    <AriaNumberField {...rest} onChange={hear} isInvalid={Boolean(error)} className={classes("kit-field", className)} data-inline={inline || undefined}>
      <Label className="kit-label">{label}</Label>
      <Input ref={input} className="kit-input kit-number-input" onInputCapture={onInputCapture} {...(onBlurCapture ? { onBlurCapture, onFocusCapture } : {})} />
      {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
      <FieldError className="kit-error"><span role="alert">{error}</span></FieldError>
    </AriaNumberField>
  );
}

// A number with its label, an optional help line and an error. It is shown
// in the language's digits and read in either Western or Arabic-Indic
// digits; on Enter or on leaving the field it is kept within
// `minValue`..`maxValue` and on `step`, and the arrow keys step it.
// `onChange` hears only committed values (NaN when emptied). With
// `dropOnBlur`, a value left without Enter is dropped and the field shows
// its value again (a "go to" field). `inline` puts the label beside the
// field, for a tool bar.
import type { FocusEvent } from "react";
import { useRef } from "react";
import { FieldError, Input, Label, NumberField as AriaNumberField, Text, type NumberFieldProps as AriaNumberFieldProps } from "react-aria-components";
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

export function NumberField({ label, help, error, dropOnBlur, inline, className, onChange, ...rest }: NumberFieldProps) {
  // Leaving the field commits before the field's own blur handler returns;
  // the capture phase marks the commit as one to drop.
  const leaving = useRef(false);
  const hear = (value: number) => {
    if (dropOnBlur && leaving.current) return;
    onChange?.(value);
  };
  const onBlurCapture = dropOnBlur ? (_: FocusEvent) => void (leaving.current = true) : undefined;
  const onFocusCapture = dropOnBlur ? (_: FocusEvent) => void (leaving.current = false) : undefined;
  return (
    <AriaNumberField {...rest} onChange={hear} isInvalid={Boolean(error)} className={classes("kit-field", className)} data-inline={inline || undefined}>
      <Label className="kit-label">{label}</Label>
      <Input className="kit-input kit-number-input" {...(onBlurCapture ? { onBlurCapture, onFocusCapture } : {})} />
      {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
      <FieldError className="kit-error"><span role="alert">{error}</span></FieldError>
    </AriaNumberField>
  );
}

// A text field with its label, an optional help line and an error: the
// input is named by the label and described by the help and the error,
// through ids the library ties. An error marks the input invalid and is
// announced as it appears. What is
// typed takes its own direction (an e-mail address stays left to right),
// unless `dir` fixes one (a text that is always in one language); an empty
// field keeps the page's, so its hint and caret start where the label does.
// `multiline` gives a box of several lines in place of the one-line input;
// `areaRef` reaches that box, for a caller that reads or sets the caret.
// `labelHidden` keeps the label as the accessible name only, where the
// field's place says what it is; `monospace` sets the text in the fixed
// width face (code, plain text files).
import { useState, type Ref } from "react";
import { FieldError, Input, Label, Text, TextArea, TextField, type TextFieldProps } from "react-aria-components";

export interface FieldProps extends Omit<TextFieldProps, "className" | "children" | "isInvalid"> {
  label: string;
  help?: string;
  error?: string | undefined;
  placeholder?: string;
  multiline?: boolean;
  areaRef?: Ref<HTMLTextAreaElement>;
  dir?: "ltr" | "rtl";
  labelHidden?: boolean;
  monospace?: boolean;
}

export function Field({ label, help, error, placeholder, multiline, areaRef, dir, labelHidden, monospace, ...rest }: FieldProps) {
  const hint = placeholder ? { placeholder } : {};
  // An uncontrolled field's text, for its direction.
  const [typed, setTyped] = useState(rest.defaultValue ?? "");
  const text = rest.value ?? typed;
  const onChange = (value: string) => {
    setTyped(value);
    rest.onChange?.(value);
  };
  const direction = dir ? { dir } : text ? { dir: "auto" } : {};
  const face = monospace ? " kit-mono" : "";
  return (
    <TextField {...rest} onChange={onChange} {...(labelHidden ? { "aria-label": label } : {})} isInvalid={Boolean(error)} className="kit-field">
      {labelHidden ? null : <Label className="kit-label">{label}</Label>}
      {multiline ? (
        <TextArea className={`kit-input kit-textarea${face}`} {...direction} {...hint} {...(areaRef ? { ref: areaRef } : {})} />
      ) : (
        <Input className={`kit-input${face}`} {...direction} {...hint} />
      )}
      {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
      <FieldError className="kit-error"><span role="alert">{error}</span></FieldError>
    </TextField>
  );
}

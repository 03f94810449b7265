// A text field with its label, an optional help line and an error: the
// input is named by the label and described by the help and the error,
// through ids the library ties. An error marks the input invalid and is
// announced as it appears. What is
// typed takes its own direction (an e-mail address stays left to right);
// an empty field keeps the page's, so its hint and caret start where the
// label does.
// `multiline` gives a box of several lines in place of the one-line input;
// `areaRef` reaches that box, for a caller that reads or sets the caret.
import { useState, type Ref } from "react";
import { FieldError, Input, Label, Text, TextArea, TextField, type TextFieldProps } from "react-aria-components";

export interface FieldProps extends Omit<TextFieldProps, "className" | "children" | "isInvalid"> {
  label: string;
  help?: string;
  error?: string | undefined;
  placeholder?: string;
  multiline?: boolean;
  areaRef?: Ref<HTMLTextAreaElement>;
}

export function Field({ label, help, error, placeholder, multiline, areaRef, ...rest }: FieldProps) {
  const hint = placeholder ? { placeholder } : {};
  // An uncontrolled field's text, for its direction.
  const [typed, setTyped] = useState(rest.defaultValue ?? "");
  const text = rest.value ?? typed;
  const onChange = (value: string) => {
    setTyped(value);
    rest.onChange?.(value);
  };
  const dir = text ? { dir: "auto" } : {};
  return (
    <TextField {...rest} onChange={onChange} isInvalid={Boolean(error)} className="kit-field">
      <Label className="kit-label">{label}</Label>
      {multiline ? <TextArea className="kit-input kit-textarea" {...dir} {...hint} {...(areaRef ? { ref: areaRef } : {})} /> : <Input className="kit-input" {...dir} {...hint} />}
      {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
      <FieldError className="kit-error"><span role="alert">{error}</span></FieldError>
    </TextField>
  );
}

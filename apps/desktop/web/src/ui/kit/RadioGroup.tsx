// A choice of one among a few options shown at once, each with its label
// and an optional hint; the group's label names it. Arrow keys move the
// choice (mirrored right to left).
import type { ReactNode } from "react";
import { Label, Radio, RadioGroup as AriaRadioGroup, Text } from "react-aria-components";

export interface RadioGroupProps {
  label: string;
  options: ReadonlyArray<{ key: string; text: ReactNode; hint?: ReactNode }>;
  value: string;
  onChange: (key: string) => void;
  isDisabled?: boolean;
}

export function RadioGroup({ label, options, value, onChange, isDisabled }: RadioGroupProps) {
  return (
    <AriaRadioGroup className="kit-field kit-radio-group" value={value} onChange={onChange} {...(isDisabled ? { isDisabled } : {})}>
      <Label className="kit-label">{label}</Label>
      {options.map((o) => (
        <Radio key={o.key} value={o.key} className="kit-radio">
          <span className="kit-radio-dot" aria-hidden />
          <span className="kit-radio-text">
            <span>{o.text}</span>
            {o.hint ? <Text slot="description" className="kit-help">{o.hint}</Text> : null}
          </span>
        </Radio>
      ))}
    </AriaRadioGroup>
  );
}

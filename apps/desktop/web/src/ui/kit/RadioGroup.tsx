// A choice of one among a few options shown all at once, under a visible
// label that names the group; arrow keys move the choice (mirrored right
// to left). An option's hint, if any, describes it; a disabled option
// stays in view but can't be chosen.
import { Label, Radio, RadioGroup as AriaRadioGroup, Text } from "react-aria-components";

export interface RadioGroupProps {
  label: string;
  options: ReadonlyArray<{ key: string; text: string; hint?: string; disabled?: boolean }>;
  value: string | null;
  onChange: (key: string) => void;
  isDisabled?: boolean;
}

export function RadioGroup({ label, options, value, onChange, isDisabled }: RadioGroupProps) {
  return (
    <AriaRadioGroup className="kit-radio-group" value={value} onChange={onChange} {...(isDisabled ? { isDisabled } : {})}>
      <Label className="kit-label">{label}</Label>
      {options.map((o) => (
        <Radio key={o.key} value={o.key} className="kit-radio" {...(o.disabled ? { isDisabled: true } : {})}>
          <span className="kit-radio-dot" aria-hidden />
          {o.hint ? (
            <span className="kit-radio-text">
              <span>{o.text}</span>
              <Text slot="description" className="kit-help">{o.hint}</Text>
            </span>
          ) : <span>{o.text}</span>}
        </Radio>
      ))}
    </AriaRadioGroup>
  );
}

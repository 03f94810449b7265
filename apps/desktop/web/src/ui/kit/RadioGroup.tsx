// A choice of one among a few options shown all at once, under a visible
// label that names the group; arrow keys move the choice (mirrored right
// to left).
import { Label, Radio, RadioGroup as AriaRadioGroup } from "react-aria-components";

export interface RadioGroupProps {
  label: string;
  options: ReadonlyArray<{ key: string; text: string }>;
  value: string | null;
  onChange: (key: string) => void;
  isDisabled?: boolean;
}

export function RadioGroup({ label, options, value, onChange, isDisabled }: RadioGroupProps) {
  return (
    <AriaRadioGroup className="kit-radio-group" value={value} onChange={onChange} {...(isDisabled ? { isDisabled } : {})}>
      <Label className="kit-label">{label}</Label>
      {options.map((o) => (
        <Radio key={o.key} value={o.key} className="kit-radio">
          <span className="kit-radio-dot" aria-hidden />
          <span>{o.text}</span>
        </Radio>
      ))}
    </AriaRadioGroup>
  );
}

// A choice of one option from a short list, in a popover under its button;
// the label names both. Options are given as keys with their texts; with
// no value the button shows `placeholder`.
import { Button as AriaButton, Label, ListBox, ListBoxItem, Select as AriaSelect, SelectValue, Text, type Key } from "react-aria-components";
import ChevronDown from "lucide-react/icons/chevron-down";
import { Popover } from "./Popover";

export interface SelectProps {
  label: string;
  options: ReadonlyArray<{ key: string; text: string }>;
  value: string | null;
  onChange: (key: string) => void;
  help?: string;
  isDisabled?: boolean;
  defaultOpen?: boolean;
  placeholder?: string;
}

export function Select({ label, options, value, onChange, help, isDisabled, defaultOpen, placeholder }: SelectProps) {
  return (
    <AriaSelect
      className="kit-field"
      value={value}
      onChange={(key: Key | null) => key !== null && onChange(String(key))}
      {...(isDisabled ? { isDisabled } : {})}
      {...(defaultOpen ? { defaultOpen } : {})}
      {...(placeholder ? { placeholder } : {})}
    >
      <Label className="kit-label">{label}</Label>
      <AriaButton className="kit-select-button">
        <SelectValue className="kit-select-value" />
        <ChevronDown aria-hidden size={16} />
      </AriaButton>
      {help ? <Text slot="description" className="kit-help">{help}</Text> : null}
      <Popover className="kit-select-popover">
        <ListBox className="kit-listbox" items={options}>
          {(o) => <ListBoxItem id={o.key} className="kit-option">{o.text}</ListBoxItem>}
        </ListBox>
      </Popover>
    </AriaSelect>
  );
}

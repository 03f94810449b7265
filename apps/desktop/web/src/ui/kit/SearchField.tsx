// A search box with its label (shown, or only the accessible name when the
// field's place says what it is) and a clear button. Escape clears it;
// on an empty field Escape goes on to whatever holds it (a dialog closes).
// With `listbox` it is the combobox of that list: the list's id and the
// id of its highlighted option, which the keys move. A key that
// `onKeyDown` does not take (prevent) goes on to what holds the field.
import type { KeyboardEvent } from "react";
import { Button, Input, Label, SearchField as AriaSearchField, type KeyboardEvent as AriaKeyboardEvent } from "react-aria-components";
import X from "lucide-react/icons/x";
import SearchIcon from "lucide-react/icons/search";

export interface SearchFieldProps {
  label: string;
  labelHidden?: boolean;
  // The clear button's name.
  clearLabel: string;
  value: string;
  onChange: (value: string) => void;
  onSubmit?: (value: string) => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  onFocus?: () => void;
  placeholder?: string;
  maxLength?: number;
  autoFocus?: boolean;
  listbox?: { id: string; activeId: string | undefined };
}

export function SearchField({ label, labelHidden, clearLabel, value, onChange, onSubmit, onKeyDown, onFocus, placeholder, maxLength, autoFocus, listbox }: SearchFieldProps) {
  // React Aria stops every key a handler given here saw unless told to go
  // on, which kept Escape from the dialog around the field.
  const keyDown = onKeyDown && ((e: AriaKeyboardEvent) => {
    onKeyDown(e);
    if (!e.isDefaultPrevented()) e.continuePropagation();
  });
  return (
    <AriaSearchField
      className="kit-field kit-search"
      value={value}
      onChange={onChange}
      {...(onSubmit ? { onSubmit } : {})}
      {...(keyDown ? { onKeyDown: keyDown } : {})}
      {...(onFocus ? { onFocus } : {})}
      {...(labelHidden ? { "aria-label": label } : {})}
      {...(maxLength ? { maxLength } : {})}
      {...(autoFocus ? { autoFocus } : {})}
    >
      {labelHidden ? null : <Label className="kit-label">{label}</Label>}
      <div className="kit-search-box">
        <SearchIcon aria-hidden size={16} className="kit-search-icon" />
        <Input
          className="kit-input kit-search-input"
          // Typed text takes its own direction; the empty box keeps the
          // page's, so the hint sits beside the search icon.
          {...(value ? { dir: "auto" } : {})}
          {...(placeholder ? { placeholder } : {})}
          {...(listbox ? { role: "combobox", "aria-controls": listbox.id, "aria-expanded": true, "aria-autocomplete": "list" as const, "aria-activedescendant": listbox.activeId } : {})}
        />
        {value ? <Button className="kit-search-clear" aria-label={clearLabel}><X aria-hidden size={16} /></Button> : null}
      </div>
    </AriaSearchField>
  );
}

// A checkbox with its visible label; `isIndeterminate` shows a mixed state.
// Without children it is named by `aria-label` alone (a row's own check box
// beside the name it selects).
import type { ReactNode } from "react";
import { Checkbox as AriaCheckbox, type CheckboxProps as AriaCheckboxProps } from "react-aria-components";
import Check from "lucide-react/icons/check";
import Minus from "lucide-react/icons/minus";

export interface CheckboxProps extends Omit<AriaCheckboxProps, "className" | "children"> {
  children?: ReactNode;
}

export function Checkbox({ children, ...rest }: CheckboxProps) {
  return (
    <AriaCheckbox {...rest} className="kit-checkbox">
      {({ isSelected, isIndeterminate }) => (
        <>
          <span className="kit-checkbox-box" aria-hidden>
            {isIndeterminate ? <Minus size={14} /> : isSelected ? <Check size={14} /> : null}
          </span>
          {children === undefined ? null : <span>{children}</span>}
        </>
      )}
    </AriaCheckbox>
  );
}

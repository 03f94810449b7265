// An on/off setting that takes effect at once, with its visible label.
import type { ReactNode } from "react";
import { Switch as AriaSwitch, type SwitchProps as AriaSwitchProps } from "react-aria-components";

export interface SwitchProps extends Omit<AriaSwitchProps, "className" | "children"> {
  children: ReactNode;
}

export function Switch({ children, ...rest }: SwitchProps) {
  return (
    <AriaSwitch {...rest} className="kit-switch">
      <span className="kit-switch-track" aria-hidden><span className="kit-switch-thumb" /></span>
      <span>{children}</span>
    </AriaSwitch>
  );
}

// A short text shown on hover or keyboard focus of its trigger (inside a
// TooltipTrigger), kept inside the window like every popover.
import type { ReactNode } from "react";
import { Tooltip as AriaTooltip, type TooltipProps as AriaTooltipProps } from "react-aria-components";
import { kEdgeGap } from "./Popover";

export interface TooltipProps extends Omit<AriaTooltipProps, "className" | "children"> {
  children: ReactNode;
}

export function Tooltip({ children, offset = 6, ...rest }: TooltipProps) {
  return (
    <AriaTooltip {...rest} offset={offset} containerPadding={kEdgeGap} shouldFlip className="kit-tooltip">
      {children}
    </AriaTooltip>
  );
}

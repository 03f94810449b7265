// A surface anchored to its trigger that stays inside the window: it flips
// to the other side when there is no room and shifts along the edge it
// would cross, in both directions. Escape and an outside click close it.
import { Popover as AriaPopover, type PopoverProps as AriaPopoverProps } from "react-aria-components";
import { classes } from "./classes";

// Room kept between a popover and the window's edge.
export const kEdgeGap = 8;

export interface PopoverProps extends Omit<AriaPopoverProps, "className"> {
  className?: string;
}

export function Popover({ className, offset = 6, ...rest }: PopoverProps) {
  return <AriaPopover {...rest} offset={offset} containerPadding={kEdgeGap} shouldFlip className={classes("kit-popover", className)} />;
}

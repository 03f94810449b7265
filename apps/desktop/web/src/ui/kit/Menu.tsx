// A menu opened by its trigger: choosing an item runs it and closes the
// menu, as do an outside click and Escape; focus then goes back to the
// trigger. Items are plain actions or, with `selected`, checked choices.
import type { ReactElement, ReactNode } from "react";
import { Menu as AriaMenu, MenuItem as AriaMenuItem, MenuTrigger, type MenuItemProps as AriaMenuItemProps, type Key } from "react-aria-components";
import Check from "lucide-react/icons/check";
import { Popover } from "./Popover";

export interface MenuProps {
  trigger: ReactElement;
  label: string;
  onAction?: (key: Key) => void;
  children: ReactNode;
  defaultOpen?: boolean;
  placement?: "bottom start" | "bottom end" | "top start" | "top end" | "start" | "end";
}

export function Menu({ trigger, label, onAction, children, defaultOpen, placement = "bottom start" }: MenuProps) {
  return (
    <MenuTrigger {...(defaultOpen === undefined ? {} : { defaultOpen })}>
      {trigger}
      <Popover placement={placement}>
        <AriaMenu aria-label={label} className="kit-menu" {...(onAction ? { onAction } : {})}>
          {children}
        </AriaMenu>
      </Popover>
    </MenuTrigger>
  );
}

export interface MenuItemProps extends Omit<AriaMenuItemProps, "className" | "children"> {
  children: ReactNode;
  // A choice among several: drawn with a check when chosen.
  selected?: boolean;
  tone?: "danger";
}

export function MenuItem({ children, selected, tone, ...rest }: MenuItemProps) {
  const text = typeof children === "string" ? children : undefined;
  return (
    <AriaMenuItem {...rest} {...(text && !rest.textValue ? { textValue: text } : {})} className="kit-menu-item" data-tone={tone}>
      {selected === undefined ? null : <Check aria-hidden size={16} className="kit-menu-check" data-on={selected || undefined} />}
      <span className="kit-menu-text">{children}</span>
    </AriaMenuItem>
  );
}

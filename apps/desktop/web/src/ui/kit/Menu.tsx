// A menu opened by its trigger: choosing an item runs it and closes the
// menu, as do an outside click and Escape; focus then goes back to the
// trigger. With `selected`, the items are a choice of one: each is a
// checked or unchecked radio item, and the chosen one shows a check.
import type { ReactElement, ReactNode } from "react";
import { Header, Menu as AriaMenu, MenuItem as AriaMenuItem, MenuSection as AriaMenuSection, MenuTrigger, type Key, type MenuItemProps as AriaMenuItemProps, type Selection } from "react-aria-components";
import Check from "lucide-react/icons/check";
import { Popover } from "./Popover";

export interface MenuProps {
  trigger: ReactElement;
  label: string;
  onAction?: (key: Key) => void;
  // The chosen item's key, for a menu that is a choice of one.
  selected?: string;
  onSelect?: (key: string) => void;
  children: ReactNode;
  placement?: "bottom start" | "bottom end" | "top start" | "top end" | "start" | "end";
}

// The props that make a menu or a section a choice of one, when `selected` is given.
function choiceOf(selected: string | undefined, onSelect: ((key: string) => void) | undefined) {
  return selected === undefined ? {} : {
    selectionMode: "single" as const,
    selectedKeys: [selected],
    onSelectionChange: (keys: Selection) => {
      const key = keys === "all" ? undefined : [...keys][0];
      if (key !== undefined) onSelect?.(String(key));
    },
  };
}

export function Menu({ trigger, label, onAction, selected, onSelect, children, placement = "bottom start" }: MenuProps) {
  const choice = choiceOf(selected, onSelect);
  return (
    <MenuTrigger>
      {trigger}
      <Popover placement={placement}>
        <AriaMenu aria-label={label} className="kit-menu" {...choice} {...(onAction ? { onAction } : {})}>
          {children}
        </AriaMenu>
      </Popover>
    </MenuTrigger>
  );
}

export interface MenuItemProps extends Omit<AriaMenuItemProps, "className" | "children"> {
  children: ReactNode;
  tone?: "danger";
}

export function MenuItem({ children, tone, ...rest }: MenuItemProps) {
  const text = typeof children === "string" ? children : undefined;
  return (
    <AriaMenuItem {...rest} {...(text && !rest.textValue ? { textValue: text } : {})} className="kit-menu-item" data-tone={tone}>
      {({ selectionMode, isSelected }) => (
        <>
          {selectionMode === "none" ? null : <Check aria-hidden size={16} className="kit-menu-check" data-on={isSelected || undefined} />}
          <span className="kit-menu-text">{children}</span>
        </>
      )}
    </AriaMenuItem>
  );
}

export interface MenuSectionProps {
  // Names the group; with `title` it is also shown above the items.
  label: string;
  title?: ReactNode;
  // The chosen item's key, for a group that is a choice of one.
  selected?: string;
  onSelect?: (key: string) => void;
  children: ReactNode;
}

// A group of items in a menu, apart from the others by a rule; with
// `selected` its items are a choice of one while the rest stay actions.
export function MenuSection({ label, title, selected, onSelect, children }: MenuSectionProps) {
  const choice = choiceOf(selected, onSelect);
  return (
    <AriaMenuSection aria-label={label} className="kit-menu-section" {...choice}>
      {title ? <Header className="kit-menu-header">{title}</Header> : null}
      {children}
    </AriaMenuSection>
  );
}

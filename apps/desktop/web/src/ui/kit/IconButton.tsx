// A button that shows only an icon: its label is its accessible name and
// its tooltip, so the meaning is never carried by the picture alone.
import { TooltipTrigger } from "react-aria-components";
import type { LucideIcon } from "lucide-react";
import { Button, type ButtonProps } from "./Button";
import { Tooltip } from "./Tooltip";

export interface IconButtonProps extends Omit<ButtonProps, "children" | "aria-label"> {
  label: string;
  icon: LucideIcon;
}

export function IconButton({ label, icon: Icon, variant = "quiet", ...rest }: IconButtonProps) {
  return (
    <TooltipTrigger delay={600}>
      <Button {...rest} variant={variant} aria-label={label} className="kit-icon-button">
        <Icon aria-hidden size={18} />
      </Button>
      <Tooltip>{label}</Tooltip>
    </TooltipTrigger>
  );
}

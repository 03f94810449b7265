// A push button in one of four variants (the default is secondary) and two
// sizes. Rendered on the page's one thread; it has no failure of its own.
import { Button as AriaButton, type ButtonProps as AriaButtonProps } from "react-aria-components";
import { classes } from "./classes";

export type ButtonVariant = "primary" | "secondary" | "quiet" | "danger";

export interface ButtonProps extends Omit<AriaButtonProps, "className"> {
  variant?: ButtonVariant;
  size?: "md" | "sm";
  className?: string;
}

export function Button({ variant = "secondary", size = "md", className, ...rest }: ButtonProps) {
  return <AriaButton {...rest} className={classes("kit-button", className)} data-variant={variant} data-size={size} />;
}

// A text link. In-page links pass `onPress` (and the "#" address of the
// route) so that a plain click navigates without leaving the page.
import { Link as AriaLink, type LinkProps as AriaLinkProps } from "react-aria-components";
import { classes } from "./classes";

export interface LinkProps extends Omit<AriaLinkProps, "className"> {
  className?: string;
}

export function Link({ className, ...rest }: LinkProps) {
  return <AriaLink {...rest} className={classes("kit-link", className)} />;
}

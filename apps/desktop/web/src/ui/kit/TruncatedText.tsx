// A user's name for something (a file, a folder, a person, a drive) kept to
// one line and cut with an ellipsis where its box is too narrow. When it is
// cut, the whole name shows in a tooltip while the pointer is over it, or
// while the control it sits in (a row's button, a crumb) has focus, so the
// name can be read in full by either hand. Isolated as `Name` is: its own
// direction, and direction controls shown as code points. Runs on the
// page's one thread; it has no failure of its own.
import { useEffect, useMemo, useRef, useState, type ContextType } from "react";
import { TooltipTriggerStateContext } from "react-aria-components";
import { showControls } from "../../format/format";
import { classes } from "./classes";
import { Tooltip } from "./Tooltip";

export interface TruncatedTextProps {
  children: string;
  className?: string;
  testId?: string;
}

export function TruncatedText({ children, className, testId }: TruncatedTextProps) {
  const ref = useRef<HTMLElement>(null);
  const [open, setOpen] = useState(false);
  const shown = showControls(children);
  // The library's tooltip reads its state from a trigger's context even when
  // it is told `isOpen`; this one is opened by hand, so it gives its own.
  const state = useMemo<NonNullable<ContextType<typeof TooltipTriggerStateContext>>>(
    () => ({ isOpen: open, shouldSkipAnimation: true, open: () => setOpen(true), close: () => setOpen(false) }), [open]);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    // Only a cut name needs its tooltip; the width is read when asked, since
    // the window and the text change it.
    const show = () => setOpen(el.scrollWidth > el.clientWidth + 1);
    // Focus may scroll the control into view, and a scroll closes tooltips:
    // the one a focus asks for opens in the frame after that scroll.
    let frame = 0;
    const showAfterScroll = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(show);
    };
    const hide = () => {
      cancelAnimationFrame(frame);
      setOpen(false);
    };
    const host = el.parentElement?.closest<HTMLElement>("button, a, [tabindex]") ?? null;
    const away = (e: KeyboardEvent) => void (e.key === "Escape" && hide());
    el.addEventListener("pointerenter", show);
    el.addEventListener("pointerleave", hide);
    host?.addEventListener("focus", showAfterScroll);
    host?.addEventListener("blur", hide);
    host?.addEventListener("keydown", away);
    return () => {
      el.removeEventListener("pointerenter", show);
      el.removeEventListener("pointerleave", hide);
      cancelAnimationFrame(frame);
      host?.removeEventListener("focus", showAfterScroll);
      host?.removeEventListener("blur", hide);
      host?.removeEventListener("keydown", away);
    };
  }, []);
  return (
    <>
      <bdi ref={ref} className={classes("kit-truncated", className)} {...(testId ? { "data-testid": testId } : {})}>{shown}</bdi>
      <TooltipTriggerStateContext.Provider value={state}>
        <Tooltip triggerRef={ref} isOpen={open} onOpenChange={setOpen} placement="bottom start">
          <bdi>{shown}</bdi>
        </Tooltip>
      </TooltipTriggerStateContext.Provider>
    </>
  );
}

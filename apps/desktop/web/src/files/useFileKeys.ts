// The file list's keyboard commands while the screen is on show: each key
// press the rules turn into a command runs it instead of its default.
import { useEffect, useRef } from "react";
import { fileCommand, type FileCommand, type KeyTarget } from "./keys";

// A dialog, menu or list box on show takes the keys.
function covered(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], dialog[open]') !== null;
}

export function useFileKeys(list: { selected: number; writable: boolean }, run: (command: FileCommand) => void) {
  const latest = useRef({ list, run });
  latest.current = { list, run };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const now = latest.current;
      const command = fileCommand(e, e.target as KeyTarget | null, { ...now.list, covered: covered() });
      if (!command) return;
      e.preventDefault();
      now.run(command);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

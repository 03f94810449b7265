// The file list's keyboard commands while the screen is on show: each key
// press the rules turn into a command runs it instead of its default.
import { useWindowEvent } from "../ui/hooks";
import { fileCommand, type FileCommand, type KeyTarget } from "./keys";

// A dialog, menu or list box on show takes the keys.
function covered(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], dialog[open]') !== null;
}

export function useFileKeys(list: { selected: number; writable: boolean }, run: (command: FileCommand) => void) {
  useWindowEvent("keydown", (e) => {
    if (e.defaultPrevented) return;
    const command = fileCommand(e, e.target as KeyTarget | null, { ...list, covered: covered() });
    if (!command) return;
    e.preventDefault();
    run(command);
  });
}

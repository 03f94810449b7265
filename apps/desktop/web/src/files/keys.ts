// The keyboard commands of the file lists: which command a key press is,
// given what has focus and what is selected, and the keys the shortcut list
// shows for each.

export type FileCommand = "selectAll" | "clear" | "open" | "rename" | "delete" | "download" | "star" | "newFolder" | "upload" | "help";

export interface KeyPress {
  key: string;
  // The physical key ("KeyD"), for letters typed on a layout without Latin ones.
  code?: string;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  isComposing?: boolean;
}

// What had focus when the key was pressed.
export interface KeyTarget {
  tagName?: string;
  type?: string;
  isContentEditable?: boolean;
}

export interface ListState {
  selected: number;
  writable: boolean;
  // A dialog, menu or list box is open.
  covered: boolean;
}

const kPressable = new Set(["checkbox", "radio", "button", "submit", "reset", "image"]);

// Text fields, text areas, selects and editable elements take keys for
// themselves; check boxes, radio buttons and buttons do not.
export function typesText(target: KeyTarget | null | undefined): boolean {
  if (!target) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName?.toUpperCase();
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  return tag === "INPUT" && !kPressable.has((target.type ?? "text").toLowerCase());
}

function letterOf(press: KeyPress): string | null {
  if (/^[a-z]$/i.test(press.key)) return press.key.toLowerCase();
  const code = /^Key([A-Z])$/.exec(press.code ?? "");
  return code ? code[1]!.toLowerCase() : null;
}

export function fileCommand(press: KeyPress, target: KeyTarget | null | undefined, list: ListState): FileCommand | null {
  if (press.altKey || press.isComposing || press.key === "Process" || list.covered || typesText(target)) return null;
  const modifier = Boolean(press.ctrlKey || press.metaKey);
  const shift = Boolean(press.shiftKey);
  const letter = letterOf(press);
  if (modifier) return letter === "a" && !shift ? "selectAll" : null;
  switch (press.key) {
    case "Escape": return "clear";
    case "Enter": return list.selected === 1 ? "open" : null;
    case "F2": return list.selected === 1 && list.writable ? "rename" : null;
    case "Delete":
    case "Backspace": return list.selected > 0 && list.writable ? "delete" : null;
    case "?": return "help";
  }
  if (shift) return letter === "n" && list.writable ? "newFolder" : null;
  switch (letter) {
    case "d": return list.selected > 0 ? "download" : null;
    case "s": return list.selected > 0 ? "star" : null;
    case "u": return list.writable ? "upload" : null;
    default: return null;
  }
}

// The keys of each command as the shortcut list shows them; the modifier
// is "⌘" on Apple systems and "Ctrl" elsewhere.
export function shortcutKeys(apple: boolean): Array<{ command: FileCommand; keys: string[] }> {
  const modifier = apple ? "⌘" : "Ctrl";
  return [
    { command: "selectAll", keys: [modifier, "A"] },
    { command: "clear", keys: ["Esc"] },
    { command: "open", keys: ["Enter"] },
    { command: "rename", keys: ["F2"] },
    { command: "delete", keys: ["Delete"] },
    { command: "download", keys: ["D"] },
    { command: "star", keys: ["S"] },
    { command: "newFolder", keys: ["Shift", "N"] },
    { command: "upload", keys: ["U"] },
    { command: "help", keys: ["?"] },
  ];
}

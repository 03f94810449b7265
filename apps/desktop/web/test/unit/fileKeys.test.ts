import { describe, expect, it } from "vitest";
import { fileCommand, shortcutKeys, type KeyPress, type KeyTarget, type ListState } from "../../src/files/keys";

const body: KeyTarget = { tagName: "BODY" };
const one: ListState = { selected: 1, writable: true, covered: false };

describe("keyboard commands of the file lists", () => {
  const cases: Array<[string, KeyPress, Partial<ListState>, string | null]> = [
    ["Control+A selects all", { key: "a", ctrlKey: true }, {}, "selectAll"],
    ["Meta+A selects all", { key: "A", metaKey: true }, {}, "selectAll"],
    ["Control+Shift+A is not select all", { key: "A", ctrlKey: true, shiftKey: true }, {}, null],
    ["Control+D is left to the browser", { key: "d", ctrlKey: true }, {}, null],
    ["Escape clears", { key: "Escape" }, { selected: 0 }, "clear"],
    ["Enter opens one item", { key: "Enter" }, {}, "open"],
    ["Enter with two selected does nothing", { key: "Enter" }, { selected: 2 }, null],
    ["F2 renames one item", { key: "F2" }, {}, "rename"],
    ["F2 needs write access", { key: "F2" }, { writable: false }, null],
    ["F2 needs exactly one item", { key: "F2" }, { selected: 3 }, null],
    ["Delete trashes a selection", { key: "Delete" }, { selected: 3 }, "delete"],
    ["Backspace trashes a selection", { key: "Backspace" }, {}, "delete"],
    ["Delete needs a selection", { key: "Delete" }, { selected: 0 }, null],
    ["Delete needs write access", { key: "Delete" }, { writable: false }, null],
    ["D downloads", { key: "d" }, {}, "download"],
    ["D downloads read-only too", { key: "d" }, { writable: false }, "download"],
    ["S stars", { key: "s" }, { selected: 4 }, "star"],
    ["Shift+N makes a folder", { key: "N", shiftKey: true }, { selected: 0 }, "newFolder"],
    ["N alone does nothing", { key: "n" }, {}, null],
    ["Shift+N needs write access", { key: "N", shiftKey: true }, { writable: false }, null],
    ["U uploads", { key: "u" }, { selected: 0 }, "upload"],
    ["U needs write access", { key: "u" }, { writable: false }, null],
    ["? opens the shortcut list", { key: "?", shiftKey: true }, { selected: 0 }, "help"],
    ["a letter of another layout counts by its key's place", { key: "ي", code: "KeyD" }, {}, "download"],
    ["Alt with a command key is ignored", { key: "a", ctrlKey: true, altKey: true }, {}, null],
    ["Alt+D is ignored", { key: "d", altKey: true }, {}, null],
    ["keys during composition are ignored", { key: "Enter", isComposing: true }, {}, null],
    ["the composition's own key is ignored", { key: "Process" }, {}, null],
    ["keys under an open dialog, menu or list box are ignored", { key: "Escape" }, { covered: true }, null],
  ];
  it.each(cases)("%s", (_, press, list, expected) => {
    expect(fileCommand(press, body, { ...one, ...list })).toBe(expected);
  });

  const targets: Array<[KeyTarget, boolean]> = [
    [{ tagName: "INPUT", type: "text" }, false],
    [{ tagName: "INPUT" }, false],
    [{ tagName: "INPUT", type: "search" }, false],
    [{ tagName: "TEXTAREA" }, false],
    [{ tagName: "SELECT" }, false],
    [{ tagName: "DIV", isContentEditable: true }, false],
    [{ tagName: "INPUT", type: "checkbox" }, true],
    [{ tagName: "INPUT", type: "radio" }, true],
    [{ tagName: "INPUT", type: "submit" }, true],
    [{ tagName: "BUTTON" }, true],
  ];
  it.each(targets)("with focus in %o, keys count: %s", (target, counts) => {
    expect(fileCommand({ key: "Escape" }, target, one)).toBe(counts ? "clear" : null);
    expect(fileCommand({ key: "a", metaKey: true }, target, one)).toBe(counts ? "selectAll" : null);
  });

  it("the shortcut list names the modifier of the system", () => {
    const selectAll = (apple: boolean) => shortcutKeys(apple).find((s) => s.command === "selectAll")!.keys;
    expect(selectAll(true)).toEqual(["⌘", "A"]);
    expect(selectAll(false)).toEqual(["Ctrl", "A"]);
    expect(shortcutKeys(false).map((s) => s.command)).toEqual(["selectAll", "clear", "open", "rename", "delete", "download", "star", "newFolder", "upload", "help"]);
  });
});

import { describe, expect, it } from "vitest";
import { droppedFiles, type DropItem } from "../../src/upload/dropped";

// A drop's item as the browser hands it over: a file, a folder (whose entry
// says so, and whose "file" is an empty placeholder), or a piece of text.
const file = (name: string): DropItem => ({ kind: "file", getAsFile: () => new File([name], name), webkitGetAsEntry: () => ({ isDirectory: false }) });
const folder = (name: string): DropItem => ({ kind: "file", getAsFile: () => new File([], name), webkitGetAsEntry: () => ({ isDirectory: true }) });
const text: DropItem = { kind: "string", getAsFile: () => null };

describe("files of a drop onto a folder view", () => {
  it.each([
    ["files in drop order", [file("a.txt"), file("b.txt")], ["a.txt", "b.txt"]],
    ["a dropped folder left out", [file("a.txt"), folder("Photos"), file("b.txt")], ["a.txt", "b.txt"]],
    ["text and links left out", [text, file("a.txt")], ["a.txt"]],
    // Chromium gives synthetic drops no entries; their files are still files.
    ["an item without an entry kept", [{ kind: "file", getAsFile: () => new File(["x"], "x.bin"), webkitGetAsEntry: () => null }], ["x.bin"]],
    ["an item the browser cannot read skipped", [{ kind: "file", getAsFile: () => null }, file("a.txt")], ["a.txt"]],
    ["only folders: nothing", [folder("A"), folder("B")], []],
  ])("%s", (_what, items, names) => {
    expect(droppedFiles(items).map((f) => f.name)).toEqual(names);
  });
});

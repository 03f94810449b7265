import { describe, expect, it } from "vitest";
import { labelMatches, moveHighlight } from "../../src/palette/match";

describe("palette matching", () => {
  it.each([
    ["أرشيف", "ارشيف", true],
    ["إعدادات", "اعدادات", true],
    ["آخر الملفات", "اخر", true],
    ["مستوى", "مستوي", true],
    ["مكتبة", "مكتبه", true],
    ["الملفّات", "الملفات", true],
    ["الملفات", "الْمِلَفَّات", true],
    ["Café notes", "cafe", true],
    ["Team drives", "drives team", true],
    ["Team drives", "team trash", false],
    ["Anything", "", true],
    ["Anything", "   ", true],
    ["Settings", "SETT", true],
  ])("%s against %s", (label, query, match) => expect(labelMatches(label, query)).toBe(match));
});

describe("palette highlight", () => {
  it.each([
    [0, 5, "ArrowUp", 4],
    [4, 5, "ArrowDown", 0],
    [2, 5, "ArrowDown", 3],
    [0, 0, "ArrowDown", 0],
  ] as const)("from %i of %i with %s goes to %i", (from, count, key, to) => expect(moveHighlight(from, count, key)).toBe(to));
});

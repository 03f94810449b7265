// No Arabic text ends with a word whose drawn end is a vowel mark. WebKit
// moves such a word up or down by its mark's offset where the drawn run ends
// right after the mark: at the end of a text, before an inserted value or
// tag, and before a direction mark or isolate. Inside a text a space or
// punctuation from the same face follows, and the word stays on its line.
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";

// A mark last, or a mark between lam and alef, which join into one glyph
// drawn after the mark.
const kMarkEnd = /(?:[\u064B-\u065F\u0670]|ل[\u064B-\u065F\u0670]+[اأإآ])(?=$|\{\{|<|[\u200E\u200F\u2066-\u2069])/u;

function strings(value: unknown, path = ""): Array<[string, string]> {
  return typeof value === "string"
    ? [[path, value]]
    : Object.entries(value as Record<string, unknown>).flatMap(([key, inner]) => strings(inner, path ? `${path}.${key}` : key));
}

const endsInMark = (texts: Array<[string, string]>) => Object.fromEntries(texts.filter(([, text]) => kMarkEnd.test(text)));

describe("Arabic texts end on a letter or punctuation, not on a vowel mark", () => {
  it("knows a word whose drawn end is a mark", () => {
    const cases: Array<[string, boolean]> = [
      ["جارٍ", true], ["منتهٍ", true], ["ألغِ", true], ["حلّ", true], ["كتابةً", true], ["أولاً", true], ["أولًا", true],
      ["خلال {{count}} دقيقةً", true], ["أولًا{{name}}", true], ["ملفٌ\u2069", true],
      ["جارٍ البدء…", false], ["أولًا: لا", false], ["تلقائيًا", false], ["محدّث", false], ["عضوًا", false], ["أولا", false],
    ];
    for (const [text, expected] of cases) expect([text, kMarkEnd.test(text)]).toEqual([text, expected]);
  });

  it("every Arabic text", () => {
    expect(endsInMark(strings(ar))).toEqual({});
  });
});

// Arabic words whose drawn end is a vowel mark: a mark last, or a mark
// between lam and alef, which join into one glyph drawn after it. WebKit
// moves such a word up or down by its mark's offset where the drawn run ends
// right after the mark: at the end of a text, before an inserted value or a
// tag, and at the end of a line. No text ends on one (a unit test keeps the
// texts so); inside a text the space after one is made a no-break space, so
// that no line ends there. Pure, any thread.
import type { PostProcessorModule } from "i18next";

export const kMarkedWordEnd = "(?:[\\u064B-\\u065F\\u0670]|ل[\\u064B-\\u065F\\u0670]+[اأإآ])";

const kSpaceAfterMark = new RegExp(`(${kMarkedWordEnd}) `, "gu");

export const keepMarksOnLine = (text: string): string => text.replace(kSpaceAfterMark, "$1\u00A0");

export const marksOnLine: PostProcessorModule = {
  type: "postProcessor",
  name: "marksOnLine",
  process: (value) => keepMarksOnLine(value),
};

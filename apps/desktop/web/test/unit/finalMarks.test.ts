// No Arabic text ends with a word whose drawn end is a vowel mark, and no
// line ends after one. WebKit moves such a word up or down by its mark's
// offset where the drawn run ends right after the mark: at the end of a
// text, before an inserted value or tag, before a direction mark or isolate,
// and at the end of a line.
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { startTranslations } from "../../src/i18n/i18n";
import { keepMarksOnLine, kMarkedWordEnd } from "../../src/i18n/marks";

const kMarkEnd = new RegExp(`${kMarkedWordEnd}(?=$|\\{\\{|<|[\\u200E\\u200F\\u2066-\\u2069])`, "u");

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

describe("no line ends after an Arabic word whose drawn end is a mark", () => {
  const kBreakAfterMark = new RegExp(`${kMarkedWordEnd} `, "u");

  it("the space after such a word does not break; other spaces do", () => {
    expect(keepMarksOnLine("جارٍ البدء… ملفٌ واحد، أولًا ثم تلقائيًا هنا"))
      .toBe("جارٍ\u00A0البدء… ملفٌ\u00A0واحد، أولًا\u00A0ثم تلقائيًا هنا");
    expect(keepMarksOnLine("Syncing 3 files")).toBe("Syncing 3 files");
  });

  it("every Arabic text as the page shows it", async () => {
    const i18n = await startTranslations("ar");
    const texts = strings(ar);
    expect(texts.filter(([, text]) => kBreakAfterMark.test(text)).length).toBeGreaterThan(0);
    expect(Object.fromEntries(texts.map(([key]) => [key, i18n.t(key)]).filter(([, shown]) => kBreakAfterMark.test(shown!)))).toEqual({});
  });
});

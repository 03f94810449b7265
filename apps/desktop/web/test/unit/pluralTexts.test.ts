// Texts that show a count pick the language's plural form. i18next picks a
// form only by the value named `count`, so a counted number is always called
// that, and a text counts one thing (two counts in one sentence are two
// texts put together).
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { en } from "../../src/i18n/en";
import { startTranslations } from "../../src/i18n/i18n";
import { flatten } from "./textKeys";

const kPluralForm = /_(zero|one|two|few|many|other)$/;

// Placeholders that count days, minutes, people or things under a name of
// their own: the word beside them changes with the number, so they must be
// the text's `count`. Figures after a label ("Waiting: {{number}}"), sizes,
// bounds and positions keep their names.
const kCountNames = ["count", "days", "hours", "minutes", "members", "drives", "organizations", "items", "seats", "n"];

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]!);

describe.each([
  ["en", flatten(en)],
  ["ar", flatten(ar)],
] as const)("counts in %s", (lang, keys) => {
  const forms = [...new Intl.PluralRules(lang).resolvedOptions().pluralCategories].sort();

  it("every text with a count has each of the language's plural forms", () => {
    const lacking: string[] = [];
    for (const [key, text] of keys) {
      if (!placeholders(text).includes("count")) continue;
      const stem = key.replace(kPluralForm, "");
      const have = forms.filter((f) => keys.has(`${stem}_${f}`));
      if (have.length !== forms.length) lacking.push(key);
    }
    expect(lacking).toEqual([]);
  });

  it("a counted number is the text's count, one count to a text", () => {
    const misnamed = [...keys].filter(([, text]) => placeholders(text).some((p) => p !== "count" && kCountNames.includes(p)));
    expect(misnamed.map(([key]) => key)).toEqual([]);
  });
});

describe("Arabic picks each of its six forms", () => {
  // 0 zero, 1 one, 2 two, 3 few (3–10), 11 many (11–99), 100 other.
  it.each([
    ["files.count", [0, 1, 2, 3, 11, 100], ["لا عناصر", "عنصر واحد", "عنصران", "٣ عناصر", "١١ عنصرًا", "١٠٠ عنصر"]],
    ["dialogs.bulkShare.title", [0, 1, 2, 3, 11, 100], ["مشاركة لا عناصر", "مشاركة عنصر واحد", "مشاركة عنصرين", "مشاركة ٣ عناصر", "مشاركة ١١ عنصرًا", "مشاركة ١٠٠ عنصر"]],
    ["trashPeriod.days", [1, 2, 3, 11, 100], ["بعد يوم واحد", "بعد يومين", "بعد ٣ أيام", "بعد ١١ يومًا", "بعد ١٠٠ يوم"]],
  ] as const)("%s", async (key, counts, texts) => {
    const i18n = await startTranslations("ar");
    expect(counts.map((count) => i18n.t(key, { count }))).toEqual(texts);
  });

  it("English has one and other, with its own digits", async () => {
    const i18n = await startTranslations("en");
    expect([1, 2, 1000].map((count) => i18n.t("files.selected", { count }))).toEqual(["1 selected", "2 selected", "1,000 selected"]);
    expect([1, 30].map((count) => i18n.t("trashPeriod.days", { count }))).toEqual(["After 1 day", "After 30 days"]);
  });
});

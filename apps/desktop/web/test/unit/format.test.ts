import { describe, expect, it } from "vitest";
import { formatBytes, initials, isolate, isolateName, joinList, makeDateFormatter, nextRelativeChange } from "../../src/format/format";
import { readLanguage } from "../../src/i18n/language";
import { effectiveTheme, readTheme } from "../../src/theme/theme";

const store = (value: string | null, broken = false) => () =>
  ({ getItem: () => { if (broken) throw new Error("x"); return value; } }) as unknown as Storage;

describe("formats", () => {
  it.each([
    [1536, "1.5 KB"],
    [1023, "1,023 B"],
    [0, "0 B"],
    [1024 ** 6 * 3, "3,072 PB"],
  ])("%d bytes in English", (bytes, text) => {
    expect(formatBytes("en", bytes)).toBe(text);
  });

  it("Arabic bytes use Arabic-Indic digits", () => {
    expect(formatBytes("ar", 1536)).toBe("١٫٥ KB");
  });

  it("Hijri dates in Arabic use the Umm al-Qura calendar, Arabic-Indic digits and the Gregorian date beside them", () => {
    const f = makeDateFormatter("ar", {}, "UTC");
    expect(f.locale).toBe("ar-EG-u-ca-islamic-umalqura-nu-arab");
    const text = f.date(Date.parse("2024-03-11T12:00:00Z")); // 1 Ramadan 1445
    expect(text).toMatch(/رمضان/);
    expect(text).toMatch(/١٤٤٥/);
    expect(text).toMatch(/مارس/);
    expect(text).not.toMatch(/[0-9]/);
  });

  it("a time zone the formatter rejects falls back to the system's", () => {
    const f = makeDateFormatter("en", {}, "Not/AZone");
    expect(f.timeZone).toBeUndefined();
    expect(() => f.dateTime(0)).not.toThrow();
    expect(makeDateFormatter("en", {}, "Asia/Riyadh").timeZone).toBe("Asia/Riyadh");
  });

  it.each([
    [30_000, "now"],
    [50 * 60_000, "50 minutes ago"],
    [5 * 3600_000, "5 hours ago"],
    [2 * 86400_000, "2 days ago"],
  ])("%d ms ago reads %s", (ago, text) => {
    const now = Date.parse("2026-06-01T12:00:00Z");
    expect(makeDateFormatter("en", {}, "UTC").relative(now - ago, now)).toBe(text);
  });

  // Exactly when the text changes: the same text a millisecond before, another at it.
  it.each([0, 30_000, 44_999, 45_000, 89_999, 90_000, 90_001, 3_570_000, 3_599_999, 3_600_000, 5_400_000, 86_399_999,
    86_400_000, 129_600_000, 6.5 * 86400_000, 7 * 86400_000 - 1])("the text of a time %d ms past changes next when it is told", (ago) => {
    const f = makeDateFormatter("en", {}, "UTC");
    const now = Date.parse("2026-06-01T12:00:00Z");
    const at = now - ago;
    const next = nextRelativeChange(at, now)!;
    expect(next).toBeGreaterThan(now);
    expect(f.relative(at, next - 1)).toBe(f.relative(at, now));
    expect(f.relative(at, next)).not.toBe(f.relative(at, now));
  });

  it("a time that is a date by now never changes; one ahead is looked at again a second later", () => {
    const now = Date.parse("2026-06-01T12:00:00Z");
    expect(nextRelativeChange(now - 7 * 86400_000, now)).toBeNull();
    expect(nextRelativeChange(now + 5000, now)).toBe(now + 1000);
  });

  it("8 days ago is the date", () => {
    const now = Date.parse("2026-06-01T12:00:00Z");
    expect(makeDateFormatter("en", {}, "UTC").relative(now - 8 * 86400_000, now)).toBe("May 24, 2026");
  });

  it("numeric dates and the 24-hour clock", () => {
    const f = makeDateFormatter("en", { dateFormat: "numeric", timeFormat: "h24" }, "UTC");
    expect(f.date(Date.parse("2026-01-05T15:04:00Z"))).toBe("2026-01-05");
    expect(f.time(Date.parse("2026-01-05T15:04:00Z"))).toBe("15:04");
  });

  it("names are isolated, initials take two words, lists join per language", () => {
    expect(isolate("Ada")).toBe("\u2068Ada\u2069");
    expect(initials("Ada  King Lovelace")).toBe("AK");
    expect(initials("Haddad & Sons")).toBe("HS");
    expect(initials("«Nour» (Trading) Co")).toBe("NT");
    expect(initials("شركة النور")).toBe("شا");
    expect(joinList("ar", ["a", "b"])).toBe("a، b");
    expect(joinList("en", ["a", "b"])).toBe("a, b");
  });

  it.each([
    ["invoice\u202Efdp.exe", "\u2068invoice[U+202E]fdp.exe\u2069"],
    ["\u202Dabc\u202C \u2067x\u2069", "\u2068[U+202D]abc[U+202C] [U+2067]x[U+2069]\u2069"],
    ["تقرير.pdf", "\u2068تقرير.pdf\u2069"],
    // Marks only nudge neutrals; an Arabic name may hold one rightly.
    ["ملف\u200F.txt", "\u2068ملف\u200F.txt\u2069"],
  ])("a name in a sentence shows its direction controls: %j", (name, shown) => {
    expect(isolateName(name)).toBe(shown);
  });
});

describe("stored preferences", () => {
  it.each([["dark", "dark"], ["system", "system"], ["blue", "light"], [null, "light"]])("theme %s reads %s", (v, t) => {
    expect(readTheme(store(v))).toBe(t);
  });
  it("a failing storage reads as the defaults", () => {
    expect(readTheme(store("dark", true))).toBe("light");
    expect(readLanguage(store("en", true))).toBe("ar");
  });
  it.each([["en", "en"], ["fr", "ar"], [null, "ar"]])("language %s reads %s", (v, l) => {
    expect(readLanguage(store(v))).toBe(l);
  });
  it("system follows the desktop", () => {
    expect(effectiveTheme("system", true)).toBe("dark");
    expect(effectiveTheme("system", false)).toBe("light");
  });
});

import { describe, expect, it } from "vitest";
import { checkEntry, checkUpdate, entryTitle, historyDays, type EntryForm } from "../../src/status/statusView";
import { checkOverride, futureEnd, overrideValue, parsePercent } from "../../src/platform/consoleRules";

const form = (over: Partial<EntryForm> = {}): EntryForm => ({
  kind: "incident", impact: "minor", components: ["sync"], title: { en: "Slow sync", ar: "مزامنة بطيئة" },
  message: { en: "Looking", ar: "نتحقق" }, startsAt: "", endsAt: "", ...over,
});

describe("status texts and days", () => {
  it("shows the page's language and falls back to the other", () => {
    expect(entryTitle({ id: "1", titleEn: "Down", titleAr: "معطل" }, "ar")).toBe("معطل");
    expect(entryTitle({ id: "1", titleEn: "Down", titleAr: "معطل" }, "en")).toBe("Down");
    expect(entryTitle({ id: "1", titleEn: "Down" }, "ar")).toBe("Down");
  });

  it("puts closed entries on their UTC day of the past 14 and drops older ones", () => {
    const now = Date.parse("2026-12-16T10:00:00Z");
    const days = historyDays([
      { id: "today", closedAt: "2026-12-16T00:30:00Z" },
      { id: "edge", closedAt: "2026-12-03T23:59:00Z" },
      { id: "old", closedAt: "2026-12-02T23:59:00Z" },
      { id: "open-only", createdAt: "2026-12-15T08:00:00Z" },
    ], now);
    expect(days).toHaveLength(14);
    expect(days[0]).toEqual({ day: "2026-12-16", entries: [expect.objectContaining({ id: "today" })] });
    expect(days[1]!.entries.map((e) => e.id)).toEqual(["open-only"]);
    expect(days[13]).toEqual({ day: "2026-12-03", entries: [expect.objectContaining({ id: "edge" })] });
    expect(days.flatMap((d) => d.entries).map((e) => e.id)).not.toContain("old");
  });
});

describe("staff console forms", () => {
  it.each([
    ["a valid incident", form(), undefined],
    ["no component", form({ components: [] }), "statusPage.console.componentsRequired"],
    ["an Arabic title left empty", form({ title: { en: "x", ar: "  " } }), "statusPage.console.textRequired"],
    ["2,000 emoji are 2,000 characters", form({ message: { en: "😀".repeat(2000), ar: "م" } }), undefined],
    ["2,001 characters", form({ message: { en: "a".repeat(2001), ar: "م" } }), "statusPage.console.textTooLong"],
    ["maintenance ending before it starts", form({ kind: "maintenance", startsAt: "2026-12-20T10:00", endsAt: "2026-12-20T09:00" }), "statusPage.console.windowInvalid"],
    ["maintenance without a window", form({ kind: "maintenance" }), "statusPage.console.windowInvalid"],
    ["maintenance with a window", form({ kind: "maintenance", startsAt: "2026-12-20T10:00", endsAt: "2026-12-20T11:00" }), undefined],
  ])("%s", (_name, f, expected) => {
    expect(checkEntry(f)).toBe(expected);
  });

  it("an update needs both languages", () => {
    expect(checkUpdate({ en: "Fixed", ar: "" })).toBe("statusPage.console.textRequired");
    expect(checkUpdate({ en: "Fixed", ar: "تم" })).toBeUndefined();
  });

  it.each([
    ["0", 0], ["100", 100], ["٥٠", 50], [" 7 ", 7], ["101", null], ["-1", null], ["1.5", null], ["", null], ["1e2", null],
  ])("percentage %j reads as %j", (typed, expected) => {
    expect(parsePercent(typed)).toBe(expected);
  });

  it("end times lie in the future", () => {
    const now = Date.parse("2026-12-16T10:00:00Z");
    expect(futureEnd("", now)).toEqual({ problem: "platformConsole.endRequired" });
    expect(futureEnd("2026-12-16T09:00:00Z", now)).toEqual({ problem: "platformConsole.endPast" });
    expect(futureEnd("2026-12-16T10:00:00Z", now)).toEqual({ problem: "platformConsole.endPast" });
    expect(futureEnd("2026-12-17T10:00:00Z", now)).toEqual({ endsAt: "2026-12-17T10:00:00.000Z" });
  });

  it("override keys and values", () => {
    expect(checkOverride("seats", "20")).toBeUndefined();
    expect(checkOverride("Seats", "20")).toBe("platformConsole.keyInvalid");
    expect(checkOverride("a/b", "1")).toBe("platformConsole.keyInvalid");
    expect(checkOverride("seats", " ")).toBe("platformConsole.valueRequired");
    expect([overrideValue("20"), overrideValue("true"), overrideValue("[\"pdf\"]"), overrideValue("plain text")]).toEqual([20, true, ["pdf"], "plain text"]);
  });
});

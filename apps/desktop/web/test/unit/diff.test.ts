import { describe, expect, it } from "vitest";
import { lineDiff, prefixOf, sideBySide, usesProportionalFont, visibleText } from "../../src/conflicts/diff";

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join("\n");

describe("line diff", () => {
  it("gives only same lines for identical texts", () => {
    const diff = lineDiff("a\nb\nc", "a\nb\nc");
    expect(diff.lines.every((l) => l.kind === "same")).toBe(true);
    expect(diff.truncated).toBe(false);
    expect(sideBySide(diff.lines).every((r) => r.left === r.right)).toBe(true);
  });

  it("pairs a removed run of three with an added run of one into three rows", () => {
    const diff = lineDiff("keep\nx\ny\nz\nend", "keep\nw\nend");
    expect(diff.lines.map((l) => `${l.kind}:${l.text}`)).toEqual(["same:keep", "removed:x", "removed:y", "removed:z", "added:w", "same:end"]);
    const rows = sideBySide(diff.lines).slice(1, 4);
    expect(rows.map((r) => [r.left?.text ?? null, r.right?.text ?? null])).toEqual([["x", "w"], ["y", null], ["z", null]]);
  });

  it("puts the removed line first on a tie", () => {
    expect(lineDiff("a", "b").lines.map((l) => l.kind)).toEqual(["removed", "added"]);
  });

  it("compares CR LF lines equal to LF lines", () => {
    expect(lineDiff("a\r\nb\r\n", "a\nb\n").lines.every((l) => l.kind === "same")).toBe(true);
  });

  it("is truncated past 1,000 lines and compares the first 1,000", () => {
    const diff = lineDiff(lines(1001), lines(1001));
    expect(diff.truncated).toBe(true);
    expect(diff.lines).toHaveLength(1000);
  });

  it("is truncated when a text is over 256,000 bytes of UTF-8", () => {
    // 128,001 two-byte characters: 256,002 bytes on one line.
    expect(lineDiff("é".repeat(128_001), "x").truncated).toBe(true);
    expect(lineDiff("x".repeat(256_000), "x").truncated).toBe(false);
  });
});

describe("showing diff lines", () => {
  it("marks bidirectional controls", () => {
    expect(visibleText("abc\u202Edef\u2066")).toBe("abc⟦U+202E⟧def⟦U+2066⟧");
  });
  it("uses the prefixes and picks the font by script", () => {
    expect([prefixOf("added"), prefixOf("removed"), prefixOf("same")]).toEqual(["+ ", "\u2212 ", "  "]);
    expect(usesProportionalFont("مرحبا")).toBe(true);
    expect(usesProportionalFont("שלום")).toBe(true);
    expect(usesProportionalFont("hello")).toBe(false);
  });
});

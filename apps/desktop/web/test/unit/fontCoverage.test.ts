// Every character of the page's texts, in both languages, is drawn by a font
// the page ships: by a @font-face whose unicode-range holds it and whose file
// has a glyph for it. Anything else is drawn from whatever the desktop has,
// in another face and line height (on a bare Debian desktop, an empty box).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { openSync, type Font } from "fontkit";
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { en } from "../../src/i18n/en";

const kMain = join(import.meta.dirname, "../../src/main.tsx");
const resolve = createRequire(kMain).resolve;

interface Face { family: string; file: string; ranges: Array<[number, number]>; font: Font }

// "U+0600-06FF, U+200C, U+4??" as code point intervals; no range holds all.
function parseRanges(text: string | undefined): Array<[number, number]> {
  if (!text) return [[0, 0x10ffff]];
  return text.split(",").map((part) => {
    const [from, to = from] = part.trim().replace(/^U\+/i, "").split("-") as [string, string?];
    return from.includes("?") ? [parseInt(from.replace(/\?/g, "0"), 16), parseInt(from.replace(/\?/g, "F"), 16)] : [parseInt(from, 16), parseInt(to, 16)];
  });
}

// The @font-face rules of the style sheets that the page's start imports,
// each with its WOFF2 file opened.
function shippedFaces(): Face[] {
  const sheets = [...readFileSync(kMain, "utf8").matchAll(/^import\s+"([^"]+)";/gm)]
    .map((m) => (m[1]!.startsWith(".") ? join(dirname(kMain), m[1]!) : resolve(m[1]!)))
    .filter((path) => path.endsWith(".css"));
  return sheets.flatMap((sheet) => [...readFileSync(sheet, "utf8").matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => {
    const rule = (name: string) => new RegExp(`${name}\\s*:\\s*([^;]+);`).exec(m[1]!)?.[1]?.trim();
    const url = /url\(["']?([^)"']+\.woff2)["']?\)/.exec(rule("src") ?? "")![1]!;
    const file = url.startsWith(".") ? join(dirname(sheet), url) : resolve(url);
    return { family: rule("font-family")!.replace(/['"]/g, ""), file, ranges: parseRanges(rule("unicode-range")), font: openSync(file) as Font };
  }));
}

function strings(value: unknown): string[] {
  return typeof value === "string" ? [value] : Object.values(value as Record<string, unknown>).flatMap(strings);
}

// Controls and format characters (line breaks, direction marks) draw nothing.
const drawn = (ch: string) => !/[\p{Cc}\p{Cf}]/u.test(ch);

function undrawn(faces: Face[], texts: string[]): Record<string, string> {
  const missing: Record<string, string> = {};
  for (const text of texts) {
    for (const ch of text) {
      const c = ch.codePointAt(0)!;
      const face = faces.find((f) => f.ranges.some(([from, to]) => c >= from && c <= to) && f.font.hasGlyphForCodePoint(c));
      if (drawn(ch) && !face) missing[`U+${c.toString(16).toUpperCase().padStart(4, "0")} ${ch}`] ??= text;
    }
  }
  return missing;
}

describe("shipped fonts draw the page's texts", () => {
  const faces = shippedFaces();

  it("reads the faces of the imported sheets and their files", () => {
    expect(new Set(faces.map((f) => f.family))).toEqual(new Set(["IBM Plex Sans Arabic", "DM Sans Variable", "Manrope Variable"]));
    expect(parseRanges("U+0600-06FF, U+200C, U+4??")).toEqual([[0x600, 0x6ff], [0x200c, 0x200c], [0x400, 0x4ff]]);
    // A face counts only for what its file draws: the Latin files claim the
    // arrows block's up and down arrows and draw them, but not "←".
    expect(undrawn(faces, ["جارٍ", "↑ ↓", "\u200e"])).toEqual({});
    expect(undrawn(faces.filter((f) => !/math/.test(f.file)), ["a → b"])).toEqual({ "U+2192 →": "a → b" });
  });

  it.each([["en", en], ["ar", ar]] as const)("every character of the %s texts", (_, texts) => {
    expect(undrawn(faces, strings(texts))).toEqual({});
  });
});

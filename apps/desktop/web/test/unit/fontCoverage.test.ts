// Every character of the page's texts, in both languages, is drawn by a font
// the page ships: by a @font-face whose unicode-range holds it and whose file
// has a glyph for it. Anything else is drawn from whatever the desktop has,
// in another face and line height (on a bare Debian desktop, an empty box).
// And each text is drawn from one file: where a line changes font (at a
// space or a colon from another file), WebKit moves a word whose last letter
// carries a vowel mark off its line.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { openSync, type Font } from "fontkit";
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { en } from "../../src/i18n/en";

const kMain = join(import.meta.dirname, "../../src/main.tsx");
const resolve = createRequire(kMain).resolve;

interface Face { family: string; file: string; ranges: Array<[number, number]>; weights: [number, number]; font: Font }

// The page's font stack and its two weights, as the tokens give them.
const kTokens = readFileSync(join(import.meta.dirname, "../../src/ui/tokens.css"), "utf8");
const token = (name: string) => new RegExp(`--${name}:\\s*([^;]+);`).exec(kTokens)![1]!;
const kStack = token("font-sans").split(",").map((family) => family.trim().replace(/['"]/g, ""));
const kWeights = [Number(token("weight-normal")), Number(token("weight-strong"))];

// "U+0600-06FF, U+200C, U+4??" as code point intervals; no range holds all.
function parseRanges(text: string | undefined): Array<[number, number]> {
  if (!text) return [[0, 0x10ffff]];
  return text.split(",").map((part) => {
    const [from, to = from] = part.trim().replace(/^U\+/i, "").split("-") as [string, string?];
    return from.includes("?") ? [parseInt(from.replace(/\?/g, "0"), 16), parseInt(from.replace(/\?/g, "F"), 16)] : [parseInt(from, 16), parseInt(to, 16)];
  });
}

// The @font-face rules of the style sheets that the page's start imports,
// each with its font file opened.
function shippedFaces(): Face[] {
  const sheets = [...readFileSync(kMain, "utf8").matchAll(/^import\s+"([^"]+)";/gm)]
    .map((m) => (m[1]!.startsWith(".") ? join(dirname(kMain), m[1]!) : resolve(m[1]!)))
    .filter((path) => path.endsWith(".css"));
  return sheets.flatMap((sheet) => [...readFileSync(sheet, "utf8").matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => {
    const rule = (name: string) => new RegExp(`${name}\\s*:\\s*([^;]+);`).exec(m[1]!)?.[1]?.trim();
    const url = /url\(["']?([^)"']+\.(?:woff2|ttf))["']?\)/.exec(rule("src") ?? "")![1]!;
    const file = url.startsWith(".") ? join(dirname(sheet), url) : resolve(url);
    const [light, heavy = light] = rule("font-weight")!.split(/\s+/).map(Number) as [number, number?];
    return { family: rule("font-family")!.replace(/['"]/g, ""), file, ranges: parseRanges(rule("unicode-range")), weights: [light, heavy], font: openSync(file) as Font };
  }));
}

function strings(value: unknown): string[] {
  return typeof value === "string" ? [value] : Object.values(value as Record<string, unknown>).flatMap(strings);
}

// Controls and format characters (line breaks, direction marks) draw nothing.
const drawn = (ch: string) => !/[\p{Cc}\p{Cf}]/u.test(ch);

// The face that draws a character at a weight, as browsers pick it: the
// first family of the stack with a face for it, and of that family's faces
// at the weight the last declared whose range holds it and whose file has it.
function faceOf(faces: Face[], c: number, weight: number): Face | undefined {
  for (const family of kStack) {
    const face = faces.filter((f) => f.family === family && f.weights[0] <= weight && weight <= f.weights[1]).reverse()
      .find((f) => f.ranges.some(([from, to]) => c >= from && c <= to) && f.font.hasGlyphForCodePoint(c));
    if (face) return face;
  }
  return undefined;
}

function undrawn(faces: Face[], texts: string[]): Record<string, string> {
  const missing: Record<string, string> = {};
  for (const weight of kWeights) {
    for (const text of texts) {
      for (const ch of text) {
        const c = ch.codePointAt(0)!;
        if (drawn(ch) && !faceOf(faces, c, weight)) missing[`U+${c.toString(16).toUpperCase().padStart(4, "0")} ${ch}`] ??= text;
      }
    }
  }
  return missing;
}

// Texts whose characters are drawn from more than one file at a weight,
// with those files.
function mixed(faces: Face[], texts: string[]): Record<string, string[]> {
  const found: Record<string, string[]> = {};
  for (const weight of kWeights) {
    for (const text of texts) {
      const files = new Set([...text].filter(drawn).map((ch) => faceOf(faces, ch.codePointAt(0)!, weight)?.file ?? "none"));
      if (files.size > 1) found[text] ??= [...files].map((file) => file.split("/").pop()!).sort();
    }
  }
  return found;
}

describe("shipped fonts draw the page's texts", () => {
  const faces = shippedFaces();

  it("reads the faces of the imported sheets and their files", () => {
    expect(new Set(faces.map((f) => f.family))).toEqual(new Set(["IBM Plex Sans Arabic", "DM Sans Variable", "Manrope Variable"]));
    expect(parseRanges("U+0600-06FF, U+200C, U+4??")).toEqual([[0x600, 0x6ff], [0x200c, 0x200c], [0x400, 0x4ff]]);
    // A face counts only for what its file draws: the Latin faces claim the
    // Arabic letters in no range, and draw none.
    expect(undrawn(faces, ["جارٍ البدء…", "→ ↑", "\u200e"])).toEqual({});
    const latin = faces.filter((f) => f.family !== "IBM Plex Sans Arabic");
    expect(undrawn(latin, ["a جارٍ"])).toEqual({ "U+062C ج": "a جارٍ", "U+0627 ا": "a جارٍ", "U+0631 ر": "a جارٍ", "U+064D ٍ": "a جارٍ" });
    expect(mixed(latin, ["ab", "a ج"])).toEqual({ "a ج": ["dm-sans-latin-wght-normal.woff2", "none"] });
  });

  it.each([["en", en], ["ar", ar]] as const)("every character of the %s texts, each text from one file", (_, texts) => {
    expect(undrawn(faces, strings(texts))).toEqual({});
    expect(mixed(faces, strings(texts))).toEqual({});
  });
});

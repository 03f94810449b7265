// Icons are SVG (src/ui/icons.tsx): a character drawn as an icon shows as an
// empty box on a desktop without an emoji or symbol font. This scan keeps
// such characters out of the screens' markup.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const kSrc = join(import.meta.dirname, "../../src");

// Characters and blocks that were drawn as icons, each with the icon to use;
// the first entry that holds a character names it.
const kIconGlyphs: Array<[RegExp, string]> = [
  [/[×✕✖✗✘]/u, "CloseIcon"],
  [/[›‹❯❮▸▹▶◂◃◀▾▿▼]/u, "ChevronIcon"],
  [/[★☆]/u, "StarIcon"],
  [/[●○•◦]/u, "DotIcon"],
  [/[✓✔☑]/u, "CheckIcon"],
  [/[↻↺⟳⟲]/u, "RetryIcon"],
  [/[☀☼☾☽]/u, "SunIcon / MoonIcon"],
  [/[\u{1F300}-\u{1FAFF}\u2600-\u27BF\u2B00-\u2BFF\uFE0F]/u, "an icon from src/ui/icons.tsx"],
];

// Markup only: comments may name a character.
const code = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`])\/\/.*$/gm, "$1");

function iconGlyphs(text: string): string[] {
  return code(text).split("\n").flatMap((line, i) =>
    [...line].flatMap((c) => {
      const icon = kIconGlyphs.find(([glyphs]) => glyphs.test(c))?.[1];
      return icon ? [`line ${i + 1}: "${c}" (use ${icon})`] : [];
    }));
}

describe("icons are SVG, not characters", () => {
  it("finds an icon character in markup and ignores it in comments", () => {
    expect(iconGlyphs('<button aria-label={t("x")}>×</button>\n// "×" once closed\n<span>{on ? "★" : "☆"}</span>')).toEqual([
      'line 1: "×" (use CloseIcon)',
      'line 3: "★" (use StarIcon)',
      'line 3: "☆" (use StarIcon)',
    ]);
    expect(iconGlyphs("<span>🔔</span>")).toEqual(['line 1: "🔔" (use an icon from src/ui/icons.tsx)']);
  });

  it("no screen draws an icon with a character", () => {
    const files = readdirSync(kSrc, { recursive: true, encoding: "utf8" }).filter((name) => name.endsWith(".tsx"));
    expect(files.length).toBeGreaterThan(0);
    const found = files.flatMap((name) => iconGlyphs(readFileSync(join(kSrc, name), "utf8")).map((hit) => `${name} ${hit}`));
    expect(found).toEqual([]);
  });
});

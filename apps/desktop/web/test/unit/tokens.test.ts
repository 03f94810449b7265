// The colour pairs the kit draws together meet WCAG AA in both themes: text
// 4.5:1 on every surface it sits on, control edges and the focus ring 3:1.
// The browser's accessibility check sees text only; edges are checked here.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, test } from "vitest";

const css = readFileSync(resolve(__dirname, "../../src/ui/tokens.css"), "utf8");

function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf("\n}", start));
  return new Map([...body.matchAll(/(--color-[\w-]+):\s*(#[0-9a-f]{6});/g)].map((m) => [m[1]!, m[2]!]));
}

const light = block(":root");
const dark = new Map([...light, ...block(":root.dark")]);

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function ratio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

const surfaces = ["bg", "surface", "surface-sunken", "surface-raised", "hover", "selected"];
const tones = ["info", "success", "warning", "danger"];
// [foreground, background, least ratio]
const kPairs: Array<[string, string, number]> = [
  ...surfaces.map((s): [string, string, number] => ["text", s, 4.5]),
  ...surfaces.map((s): [string, string, number] => ["text-muted", s, 4.5]),
  ...["bg", "surface", "surface-raised", "hover"].map((s): [string, string, number] => ["link", s, 4.5]),
  ["on-accent", "accent", 4.5],
  ["on-accent", "accent-hover", 4.5],
  ...tones.map((t): [string, string, number] => [`${t}-text`, `${t}-bg`, 4.5]),
  ["neutral-text", "neutral-bg", 4.5],
  ["danger-text", "surface", 4.5],
  ...["bg", "surface", "surface-raised"].flatMap((s): Array<[string, string, number]> => [
    ["control-border", s, 3],
    ["focus", s, 3],
    ["accent", s, 3],
    ...tones.map((t): [string, string, number] => [`${t}-strong`, s, 3]),
  ]),
  ...tones.map((t): [string, string, number] => [`${t}-strong`, `${t}-bg`, 3]),
  // A quiet button has no edge: its text or icon (drawn in the text colour,
  // checked above) is what shows it is a control, and the ring shows its
  // focus wherever it sits, in a hovered or selected row too.
  ...["surface-sunken", "hover", "selected"].map((s): [string, string, number] => ["focus", s, 3]),
];

describe.each([["light", light], ["dark", dark]] as const)("the %s theme", (_, theme) => {
  test.each(kPairs)("%s on %s reaches %s:1", (fg, bg, least) => {
    const a = theme.get(`--color-${fg}`);
    const b = theme.get(`--color-${bg}`);
    expect(a, `--color-${fg}`).toBeDefined();
    expect(b, `--color-${bg}`).toBeDefined();
    expect(ratio(a!, b!)).toBeGreaterThanOrEqual(least);
  });
});

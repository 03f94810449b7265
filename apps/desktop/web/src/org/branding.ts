// The organization's branding: its display name, its accent colour and the
// WCAG contrast figures the screen shows for that colour.
export const kMaxBrandName = 80;

export function checkBrandName(name: string): string | undefined {
  const text = name.trim();
  const length = Array.from(text).length;
  if (length < 1 || length > kMaxBrandName || /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/u.test(text)) return "pages.organization.branding.nameInvalid";
  return undefined;
}

// "#" and six hex digits, kept lowercase; null for anything else.
export function normaliseColour(text: string): string | null {
  const value = text.trim();
  return /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : null;
}

export function luminance(colour: string): number {
  const channel = (i: number) => {
    const c = parseInt(colour.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

export function contrast(a: string, b: string): number {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

// Cut, not rounded; the small slack keeps 4.5 from reading as 4.49.
const cut = (v: number) => Math.floor(v * 100 + 1e-9) / 100;

export interface AccentReport {
  textColour: "#ffffff" | "#18181b";
  text: number;
  light: number;
  dark: number;
  passes: boolean;
}

export function accentReport(colour: string): AccentReport {
  const onWhite = contrast(colour, "#ffffff");
  const onInk = contrast(colour, "#18181b");
  const textColour = onWhite >= onInk ? "#ffffff" : "#18181b";
  const text = cut(Math.max(onWhite, onInk));
  const light = cut(Math.min(onWhite, contrast(colour, "#f4f4f5")));
  const dark = cut(Math.min(contrast(colour, "#17171c"), contrast(colour, "#0b0b0f")));
  return { textColour, text, light, dark, passes: light >= 3 && dark >= 3 && text >= 4.5 };
}

// The theme preference ("drive.theme"), the effective theme and how it is
// applied to the document element.
import { readKey, writeKey } from "../session/storage";

export type ThemePreference = "light" | "dark" | "system";
export const kThemeKey = "drive.theme";

export function readTheme(storage: () => Storage): ThemePreference {
  const value = readKey(storage, kThemeKey);
  return value === "dark" || value === "system" ? value : "light";
}

export function writeTheme(storage: () => Storage, value: ThemePreference): void {
  writeKey(storage, kThemeKey, value);
}

export function effectiveTheme(pref: ThemePreference, prefersDark: boolean): "light" | "dark" {
  return pref === "system" ? (prefersDark ? "dark" : "light") : pref;
}

export function applyTheme(root: HTMLElement, theme: "light" | "dark"): void {
  root.classList.toggle("dark", theme === "dark");
  root.style.colorScheme = theme;
}

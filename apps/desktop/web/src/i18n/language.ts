// The page's language ("drive.locale"): Arabic by default, right to left.
import { readKey, writeKey } from "../session/storage";
import type { Language } from "../format/format";

export const kLocaleKey = "drive.locale";

export function readLanguage(storage: () => Storage): Language {
  return readKey(storage, kLocaleKey) === "en" ? "en" : "ar";
}

export function writeLanguage(storage: () => Storage, lang: Language): void {
  writeKey(storage, kLocaleKey, lang);
}

export const directionOf = (lang: Language): "rtl" | "ltr" => (lang === "ar" ? "rtl" : "ltr");

export function applyLanguage(root: HTMLElement, lang: Language): void {
  root.lang = lang;
  root.dir = directionOf(lang);
}

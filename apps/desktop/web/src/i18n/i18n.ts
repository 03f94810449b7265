// The translation library, started with the stored language; Arabic is the
// default and the fallback. Interpolated values are inserted unescaped
// (React escapes on render).
import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import type { Language } from "../format/format";
import { ar } from "./ar";
import { en } from "./en";

export const kResources = { ar: { translation: ar }, en: { translation: en } } as const;

export async function startTranslations(lang: Language): Promise<i18n> {
  const instance = i18next.createInstance();
  await instance.use(initReactI18next).init({
    resources: kResources,
    lng: lang,
    fallbackLng: "ar",
    supportedLngs: ["ar", "en"],
    interpolation: { escapeValue: false },
    returnNull: false,
  });
  return instance;
}

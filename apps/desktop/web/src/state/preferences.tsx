// Theme and language providers: the stored preferences, applied to the
// document element whenever they change.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { i18n } from "i18next";
import { I18nProvider } from "react-aria-components";
import { numberLocale, type Language } from "../format/format";
import { switchLanguage } from "../i18n/i18n";
import { applyLanguage, directionOf, writeLanguage } from "../i18n/language";
import { local } from "../session/storage";
import { applyTheme, effectiveTheme, readTheme, writeTheme, type ThemePreference } from "../theme/theme";

interface ThemeValue {
  preference: ThemePreference;
  theme: "light" | "dark";
  setPreference: (p: ThemePreference) => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

function darkQuery(): MediaQueryList | null {
  return typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;
}

// The desktop's preference as an outside store: a change between the first
// render and the subscription is still seen.
function subscribeDark(changed: () => void): () => void {
  const q = darkQuery();
  q?.addEventListener("change", changed);
  return () => q?.removeEventListener("change", changed);
}

const prefersDarkNow = () => darkQuery()?.matches ?? false;

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [preference, setPref] = useState<ThemePreference>(() => readTheme(local));
  const prefersDark = useSyncExternalStore(subscribeDark, prefersDarkNow);
  const theme = effectiveTheme(preference, prefersDark);
  useEffect(() => applyTheme(document.documentElement, theme), [theme]);
  const setPreference = useCallback((p: ThemePreference) => {
    writeTheme(local, p);
    setPref(p);
  }, []);
  const value = useMemo(() => ({ preference, theme, setPreference }), [preference, theme, setPreference]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeValue {
  const v = useContext(ThemeContext);
  if (!v) throw new Error("useTheme must be used inside <ThemeProvider>");
  return v;
}

interface LocaleValue {
  language: Language;
  direction: "rtl" | "ltr";
  setLanguage: (lang: Language) => void;
}

const LocaleContext = createContext<LocaleValue | null>(null);

const languageOf = (lng: string | undefined): Language => (lng === "en" ? "en" : "ar");

// The language follows the translation library: it changes, with `lang` and
// `dir`, in the same render as the texts, once the new texts are in.
export function LocaleProvider({ i18n, children }: { i18n: i18n; children: ReactNode }) {
  const [language, setLang] = useState<Language>(() => languageOf(i18n.language));
  useEffect(() => {
    const follow = (lng: string) => setLang(languageOf(lng));
    follow(i18n.language);
    i18n.on("languageChanged", follow);
    return () => i18n.off("languageChanged", follow);
  }, [i18n]);
  useLayoutEffect(() => applyLanguage(document.documentElement, language), [language]);
  const setLanguage = useCallback(
    (lang: Language) => {
      writeLanguage(local, lang);
      void switchLanguage(i18n, lang);
    },
    [i18n],
  );
  const value = useMemo(() => ({ language, direction: directionOf(language), setLanguage }), [language, setLanguage]);
  // The kit's own texts, direction and number reading follow the page's
  // language, not the browser's.
  return (
    <LocaleContext.Provider value={value}>
      <I18nProvider locale={numberLocale(language)}>{children}</I18nProvider>
    </LocaleContext.Provider>
  );
}

export function useLocale(): LocaleValue {
  const v = useContext(LocaleContext);
  if (!v) throw new Error("useLocale must be used inside <LocaleProvider>");
  return v;
}

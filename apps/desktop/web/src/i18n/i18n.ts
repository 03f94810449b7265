// The translation library. Each language's texts are a module of their own,
// loaded when the language is first needed: the stored language at start,
// the other one on the first switch to it. i18next switches only once the
// new texts are in, so until then the old texts stay on show. Arabic is the
// default and the fallback; as the fallback it takes part once its texts are
// loaded (both languages carry the same keys, so an English page never needs
// it before). Interpolated values are inserted unescaped (React escapes on
// render). Main thread only; a language whose texts cannot be loaded is
// refused: start-up rejects, a switch leaves the language as it was.
// Every number put into a text is written by the language's number format,
// so that no line mixes Arabic-Indic and Western digits; counts pick the
// language's plural form ("_one", "_few"… keys). No line ends on an Arabic
// word whose last mark WebKit would draw off its line (`marks.ts`).
import i18next, { type BackendModule, type FormatterModule, type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { formatNumber, type Language } from "../format/format";
import type { Resource } from "./en";
import { marksOnLine } from "./marks";

export type LoadTexts = (lang: Language) => Promise<Resource>;

const loadTexts: LoadTexts = (lang) => (lang === "en" ? import("./en").then((m) => m.en) : import("./ar").then((m) => m.ar));

const kNamespace = "translation";

const isLanguage = (lng: string): lng is Language => lng === "ar" || lng === "en";

function textsBackend(load: LoadTexts): BackendModule {
  return {
    type: "backend",
    callbackApi: true,
    init() {},
    read(language, _namespace, callback) {
      if (!isLanguage(language)) return callback(new Error(`no texts for the language ${language}`), false);
      load(language).then(
        (resource) => callback(null, resource),
        (e: unknown) => callback(e instanceof Error ? e : new Error(String(e)), false),
      );
    },
  };
}

const numbers: FormatterModule = {
  type: "formatter",
  init() {},
  // Anything but a number goes on as it came (a missing value stays missing).
  format: ((value: unknown, _format: string | undefined, lng: string | undefined) =>
    typeof value === "number" ? formatNumber(lng === "en" ? "en" : "ar", value) : value) as FormatterModule["format"],
  add() {},
  addCached() {},
};

const hasTexts = (instance: i18n, lang: Language) => instance.hasResourceBundle(lang, kNamespace);

export async function startTranslations(lang: Language, texts: LoadTexts = loadTexts): Promise<i18n> {
  const instance = i18next.createInstance();
  await instance.use(textsBackend(texts)).use(numbers).use(marksOnLine).use(initReactI18next).init({
    lng: lang,
    fallbackLng: () => (hasTexts(instance, "ar") ? ["ar"] : []),
    supportedLngs: ["ar", "en"],
    ns: [kNamespace],
    interpolation: { escapeValue: false, alwaysFormat: true },
    returnNull: false,
    postProcess: [marksOnLine.name],
  });
  if (!hasTexts(instance, lang)) throw new Error(`the ${lang} texts could not be loaded`);
  return instance;
}

// Loads the language's texts (again, after a failed try), then switches to
// it; false, with the language unchanged, when its texts cannot be loaded.
export async function switchLanguage(instance: i18n, lang: Language): Promise<boolean> {
  if (!hasTexts(instance, lang)) await instance.reloadResources(lang, kNamespace);
  if (!hasTexts(instance, lang)) return false;
  await instance.changeLanguage(lang);
  return true;
}

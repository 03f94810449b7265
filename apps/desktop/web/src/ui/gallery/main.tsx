// The kit's gallery, a page of its own that only the browser tests and the
// dev server load (the program's build leaves it out). The address picks
// the language, the theme and the scene: "?lang=en&theme=dark&scene=edges".
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@fontsource-variable/dm-sans";
import "@fontsource-variable/manrope";
import "../../fonts.css";
import "../../styles.css";
import { I18nProvider } from "react-aria-components";
import { numberLocale } from "../../format/format";
import { applyLanguage } from "../../i18n/language";
import { applyTheme } from "../../theme/theme";
import { Gallery } from "./Gallery";
import { EdgeScene } from "./EdgeScene";

const query = new URLSearchParams(location.search);
const lang = query.get("lang") === "en" ? "en" : "ar";
applyLanguage(document.documentElement, lang);
applyTheme(document.documentElement, query.get("theme") === "dark" ? "dark" : "light");

const element = document.getElementById("root");
if (!element) throw new Error("missing #root");
createRoot(element).render(
  <StrictMode>
    <I18nProvider locale={numberLocale(lang)}>
      {query.get("scene") === "edges" ? <EdgeScene lang={lang} /> : <Gallery lang={lang} />}
    </I18nProvider>
  </StrictMode>,
);

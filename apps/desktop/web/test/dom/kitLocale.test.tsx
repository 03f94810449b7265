// The kit's controls take the page's language and direction from the
// language provider, whatever the browser's own locale.
import { cleanup, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { useLocale as useKitLocale } from "react-aria-components";
import { afterEach, describe, expect, it } from "vitest";
import { LocaleProvider } from "../../src/state/preferences";
import { startTranslations } from "../../src/i18n/i18n";
import type { Language } from "../../src/format/format";

afterEach(cleanup);

function KitLocale() {
  const { locale, direction } = useKitLocale();
  return <output data-testid="kit-locale">{`${locale} ${direction}`}</output>;
}

describe("the kit's locale", () => {
  it.each([
    ["ar", "ar-EG rtl"],
    ["en", "en-US ltr"],
  ] as const)("follows the page's language %s", async (lang: Language, shown) => {
    const i18n = await startTranslations(lang);
    render(
      <I18nextProvider i18n={i18n}>
        <LocaleProvider i18n={i18n}><KitLocale /></LocaleProvider>
      </I18nextProvider>,
    );
    expect(screen.getByTestId("kit-locale").textContent).toBe(shown);
  });
});

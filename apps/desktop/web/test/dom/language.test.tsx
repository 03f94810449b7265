// Each language's texts load when first needed; a switch shows the old texts,
// language and direction until the new texts are in.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { afterEach, describe, expect, it } from "vitest";
import { LocaleProvider, useLocale } from "../../src/state/preferences";
import type { Language } from "../../src/format/format";
import { ar } from "../../src/i18n/ar";
import { en, type Resource } from "../../src/i18n/en";
import { startTranslations, switchLanguage, type LoadTexts } from "../../src/i18n/i18n";

// Loaders that record each request and answer when the test says so.
function gatedTexts(texts: Record<Language, Resource> = { ar, en }) {
  const asked: Language[] = [];
  const pending = new Map<Language, { resolve: (r: Resource) => void; reject: (e: Error) => void }>();
  const loaders: LoadTexts = (lang) => {
    asked.push(lang);
    return new Promise<Resource>((resolve, reject) => pending.set(lang, { resolve, reject }));
  };
  const settle = async (lang: Language, failure?: Error) => {
    await waitFor(() => expect(pending.has(lang)).toBe(true));
    const p = pending.get(lang)!;
    pending.delete(lang);
    if (failure) p.reject(failure);
    else p.resolve(texts[lang]);
  };
  return { asked, loaders, settle };
}

async function start(lang: Language, gate: ReturnType<typeof gatedTexts>) {
  const started = startTranslations(lang, gate.loaders);
  await gate.settle(lang);
  return started;
}

function Probe() {
  const { t } = useTranslation();
  const { language, direction, setLanguage } = useLocale();
  return (
    <div>
      <p>{t("app.signOut")}</p>
      <output>{`${language} ${direction}`}</output>
      <button onClick={() => setLanguage(language === "en" ? "ar" : "en")}>switch</button>
    </div>
  );
}

afterEach(() => localStorage.clear());

describe("translations by language", () => {
  it("start with the stored language only and load the other on the first switch, keeping the old texts until then", async () => {
    const gate = gatedTexts();
    const i18n = await start("en", gate);
    expect(gate.asked).toEqual(["en"]);
    render(
      <I18nextProvider i18n={i18n}>
        <LocaleProvider i18n={i18n}>
          <Probe />
        </LocaleProvider>
      </I18nextProvider>,
    );
    expect(screen.getByText("Sign out")).toBeTruthy();
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(["en", "ltr"]);

    fireEvent.click(screen.getByRole("button", { name: "switch" }));
    await waitFor(() => expect(gate.asked).toEqual(["en", "ar"]));
    expect(localStorage.getItem("drive.locale")).toBe("ar");
    expect(screen.getByText("Sign out")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("en ltr");
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(["en", "ltr"]);

    await act(() => gate.settle("ar"));
    await waitFor(() => expect(screen.getByText("تسجيل الخروج")).toBeTruthy());
    expect(screen.getByRole("status").textContent).toBe("ar rtl");
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(["ar", "rtl"]);

    // Both are in now: switching back loads nothing.
    fireEvent.click(screen.getByRole("button", { name: "switch" }));
    await waitFor(() => expect(screen.getByText("Sign out")).toBeTruthy());
    expect(gate.asked).toEqual(["en", "ar"]);
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(["en", "ltr"]);
  });

  it("refuse a language whose texts fail to load, and try again on the next switch", async () => {
    const gate = gatedTexts();
    const i18n = await start("en", gate);
    const failed = switchLanguage(i18n, "ar");
    await gate.settle("ar", new Error("chunk failed"));
    expect(await failed).toBe(false);
    expect([i18n.language, i18n.t("app.signOut")]).toEqual(["en", "Sign out"]);

    const again = switchLanguage(i18n, "ar");
    await gate.settle("ar");
    expect(await again).toBe(true);
    expect([i18n.language, i18n.t("app.signOut")]).toEqual(["ar", "تسجيل الخروج"]);
  });

  it("refuse to start without the stored language's texts", async () => {
    const gate = gatedTexts();
    const started = startTranslations("ar", gate.loaders);
    await gate.settle("ar", new Error("chunk failed"));
    await expect(started).rejects.toThrow("the ar texts could not be loaded");
  });

  it("fall back to Arabic once its texts are in", async () => {
    const { signOut: _dropped, ...app } = en.app;
    const gate = gatedTexts({ ar, en: { ...en, app: app as Resource["app"] } });
    const i18n = await start("en", gate);
    expect(i18n.t("app.help")).toBe("Help");
    const toArabic = switchLanguage(i18n, "ar");
    await gate.settle("ar");
    await toArabic;
    expect(await switchLanguage(i18n, "en")).toBe(true);
    expect([i18n.t("app.help"), i18n.t("app.signOut")]).toEqual(["Help", "تسجيل الخروج"]);
  });
});

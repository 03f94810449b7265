// The kit's controls take direction and digits from the page's language:
// arrow keys follow the reading direction and numbers use the language's
// digits, and both follow a switch of language.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it } from "vitest";
import { LocaleProvider, useLocale } from "../../src/state/preferences";
import { startTranslations } from "../../src/i18n/i18n";
import { Field, Progress, Tabs } from "../../src/ui/kit";

function Controls() {
  const { language, setLanguage } = useLocale();
  return (
    <>
      <Tabs
        label="views"
        tabs={[
          { key: "one", title: "One", content: "first" },
          { key: "two", title: "Two", content: "second" },
          { key: "three", title: "Three", content: "third" },
        ]}
      />
      <Progress label="upload" value={42} />
      <button onClick={() => setLanguage(language === "en" ? "ar" : "en")}>switch</button>
    </>
  );
}

async function mount(lang: "ar" | "en") {
  const i18n = await startTranslations(lang);
  render(
    <I18nextProvider i18n={i18n}>
      <LocaleProvider i18n={i18n}>
        <Controls />
      </LocaleProvider>
    </I18nextProvider>,
  );
}

// The tab that holds focus after the key is pressed on the first tab.
function afterKey(key: "ArrowLeft" | "ArrowRight"): string | null {
  const first = screen.getByRole("tab", { name: "One" });
  act(() => first.focus());
  fireEvent.keyDown(first, { key });
  return document.activeElement?.textContent ?? null;
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("kit controls under the page's language", () => {
  it.each([
    { lang: "ar" as const, next: "ArrowLeft" as const, percent: /^٤٢٪/ },
    { lang: "en" as const, next: "ArrowRight" as const, percent: /^42%$/ },
  ])("in $lang the next tab is on $next and a share reads in its digits", async ({ lang, next, percent }) => {
    await mount(lang);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuetext")).toMatch(percent);
    expect(afterKey(next)).toBe("Two");
  });

  it("follow a switch of language without a reload", async () => {
    await mount("en");
    fireEvent.click(screen.getByText("switch"));
    await waitFor(() => expect(screen.getByRole("progressbar").getAttribute("aria-valuetext")).toMatch(/^٤٢٪/));
    expect(afterKey("ArrowLeft")).toBe("Two");
  });
});

describe("a field's direction", () => {
  it.each([
    { dir: undefined, multiline: false, shown: "auto" },
    { dir: undefined, multiline: true, shown: "auto" },
    { dir: "ltr" as const, multiline: true, shown: "ltr" },
    { dir: "rtl" as const, multiline: true, shown: "rtl" },
    { dir: "rtl" as const, multiline: false, shown: "rtl" },
  ])("fixed to $dir (multiline $multiline) reads $shown", ({ dir, multiline, shown }) => {
    render(<Field label="note" multiline={multiline} {...(dir ? { dir } : {})} defaultValue="Back at 14:00" />);
    expect(screen.getByRole("textbox", { name: "note" }).getAttribute("dir")).toBe(shown);
  });
});

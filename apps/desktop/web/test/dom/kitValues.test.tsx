// The kit's number, slider and date controls under the page's language:
// digits shown and read in either set, values kept in range, a "go to"
// field that drops what is left without Enter, slider arrows that follow
// the reading direction, and dates handed out as ISO texts.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it } from "vitest";
import { LocaleProvider } from "../../src/state/preferences";
import { startTranslations, switchLanguage } from "../../src/i18n/i18n";
import { DateField, DateTimeField, NumberField, Slider } from "../../src/ui/kit";
import type { DateTimePreferences, Language } from "../../src/format/format";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function mount(lang: Language, ui: React.ReactNode) {
  const i18n = await startTranslations(lang);
  render(
    <I18nextProvider i18n={i18n}>
      <LocaleProvider i18n={i18n}>{ui}</LocaleProvider>
    </I18nextProvider>,
  );
  return i18n;
}

function Num({ dropOnBlur, start = 5 }: { dropOnBlur?: boolean; start?: number }) {
  const [n, setN] = useState(start);
  const [heard, setHeard] = useState<number[]>([]);
  return (
    <>
      <NumberField label="Page" value={n} minValue={1} maxValue={12} step={1} dropOnBlur={dropOnBlur}
        onChange={(v) => { setN(v); setHeard((h) => [...h, v]); }} />
      <output data-testid="heard">{heard.join(",")}</output>
      <button>elsewhere</button>
    </>
  );
}

const typeInto = (input: HTMLElement, text: string) => {
  act(() => input.focus());
  fireEvent.change(input, { target: { value: text } });
};

describe("number field", () => {
  it.each([
    { lang: "ar" as const, shown: "٥", typed: "١١", read: 11 },
    { lang: "ar" as const, shown: "٥", typed: "7", read: 7 },
    { lang: "en" as const, shown: "5", typed: "٩", read: 9 },
    { lang: "en" as const, shown: "5", typed: "40", read: 12 },
  ])("in $lang shows $shown and reads $typed as $read on Enter, kept within its range", async ({ lang, shown, typed, read }) => {
    await mount(lang, <Num />);
    const input = screen.getByRole("textbox", { name: lang === "en" ? "Page" : "Page" }) as HTMLInputElement;
    expect(input.value).toBe(shown);
    typeInto(input, typed);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByTestId("heard").textContent).toBe(String(read));
  });

  it.each([
    { lang: "ar" as const, typed: "12", shown: "١٢" },
    { lang: "en" as const, typed: "\u0661\u0660", shown: "10" },
  ])("in $lang digits typed as $typed are written $shown, and stay so once taken", async ({ lang, typed, shown }) => {
    await mount(lang, <Num />);
    const input = screen.getByRole("textbox", { name: "Page" }) as HTMLInputElement;
    act(() => input.focus());
    fireEvent.input(input, { target: { value: typed } });
    expect(input.value).toBe(shown);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input.value).toBe(shown);
  });

  it.each([
    { from: "en" as const, to: "ar" as const, shown: "١١", stepped: "١٢" },
    { from: "ar" as const, to: "en" as const, shown: "11", stepped: "12" },
  ])("switched from $from to $to while shown, it shows $shown at once and reads back the same value", async ({ from, to, shown, stepped }) => {
    const i18n = await mount(from, <Num start={11} />);
    const input = screen.getByRole("textbox", { name: "Page" }) as HTMLInputElement;
    await act(async () => void (await switchLanguage(i18n, to)));
    expect(input.value).toBe(shown);
    act(() => input.focus());
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByTestId("heard").textContent).toBe("");
    fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(input.value).toBe(stepped);
    expect(screen.getByTestId("heard").textContent).toBe("12");
  });

  it("with dropOnBlur, a value left without Enter is dropped and the field shows its value again", async () => {
    await mount("en", <Num dropOnBlur />);
    const input = screen.getByRole("textbox", { name: "Page" }) as HTMLInputElement;
    typeInto(input, "9");
    act(() => screen.getByRole("button", { name: "elsewhere" }).focus());
    expect(screen.getByTestId("heard").textContent).toBe("");
    expect(input.value).toBe("5");
    typeInto(input, "9");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByTestId("heard").textContent).toBe("9");
  });

  it("without it, leaving the field commits what was typed", async () => {
    await mount("en", <Num />);
    const input = screen.getByRole("textbox", { name: "Page" }) as HTMLInputElement;
    typeInto(input, "9");
    act(() => screen.getByRole("button", { name: "elsewhere" }).focus());
    expect(screen.getByTestId("heard").textContent).toBe("9");
  });

  it("ties its error to the input and marks it invalid", async () => {
    await mount("en", <NumberField label="Seats" defaultValue={400} error="Too many seats." />);
    const input = screen.getByRole("textbox", { name: "Seats" });
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(input.getAttribute("aria-describedby")?.split(" ").map((id) => document.getElementById(id)?.textContent)).toContain("Too many seats.");
  });
});

function Zoom() {
  const [v, setV] = useState(50);
  return <Slider label="Image overlay" value={v} onChange={setV} minValue={0} maxValue={100} formatOptions={{ style: "unit", unit: "percent" }} />;
}

describe("slider", () => {
  it.each([
    { lang: "ar" as const, up: "ArrowLeft", shown: /^[٥][١]/ },
    { lang: "en" as const, up: "ArrowRight", shown: /^51\s?%$/ },
  ])("in $lang the $up arrow raises the value, shown in the language's digits", async ({ lang, up, shown }) => {
    await mount(lang, <Zoom />);
    const thumb = screen.getByRole("slider", { name: "Image overlay" }) as HTMLInputElement;
    act(() => thumb.focus());
    fireEvent.keyDown(thumb, { key: up });
    expect(thumb.value).toBe("51");
    expect(screen.getByRole("status").textContent ?? "").toMatch(shown);
    fireEvent.keyDown(thumb, { key: up === "ArrowLeft" ? "ArrowRight" : "ArrowLeft" });
    fireEvent.keyDown(thumb, { key: up === "ArrowLeft" ? "ArrowRight" : "ArrowLeft" });
    expect(thumb.value).toBe("49");
  });
});

function Dates({ initial, withTime, preferences }: { initial: string | null; withTime?: boolean; preferences?: DateTimePreferences }) {
  const [v, setV] = useState(initial);
  const [half, setHalf] = useState<boolean[]>([]);
  const Field = withTime ? DateTimeField : DateField;
  return (
    <>
      <Field label="From" value={v} onChange={setV} preferences={preferences} onIncompleteChange={(h) => setHalf((all) => [...all, h])} />
      <output data-testid="value">{v ?? "none"}</output>
      <output data-testid="half">{half.join(",")}</output>
    </>
  );
}

// Types into a part as the keyboard does: the library reads beforeinput.
function typeDigits(part: HTMLElement, digits: string) {
  act(() => part.focus());
  for (const d of digits) act(() => void part.dispatchEvent(new InputEvent("beforeinput", { data: d, inputType: "insertText", bubbles: true, cancelable: true })));
}

const segment = (name: string) => screen.getByRole("spinbutton", { name: new RegExp(`^${name}`) });

describe("date fields", () => {
  it.each(["ar", "en"] as const)("in %s a date shows in its digits and a step gives the leap day as an ISO date", async (lang) => {
    await mount(lang, <Dates initial="2024-02-28" preferences={{ calendar: "gregorian" }} />);
    const day = segment(lang === "ar" ? "يوم" : "day");
    expect(day.textContent).toBe(lang === "ar" ? "٢٨" : "28");
    act(() => day.focus());
    fireEvent.keyDown(day, { key: "ArrowUp" });
    expect(screen.getByTestId("value").textContent).toBe("2024-02-29");
    fireEvent.keyDown(day, { key: "ArrowDown" });
    fireEvent.keyDown(day, { key: "ArrowDown" });
    expect(screen.getByTestId("value").textContent).toBe("2024-02-27");
  });

  it("Arabic shows the Hijri day by default and still hands out the Gregorian day", async () => {
    await mount("ar", <Dates initial="2024-03-11" />);
    expect([segment("يوم").textContent, segment("الشهر").textContent, segment("السنة").textContent]).toEqual(["١", "٩", "١٤٤٥"]);
    act(() => segment("يوم").focus());
    fireEvent.keyDown(segment("يوم"), { key: "ArrowUp" });
    expect(screen.getByTestId("value").textContent).toBe("2024-03-12");
  });

  it.each([
    { lang: "en" as const, preferences: {}, hour: "9", period: true },
    { lang: "ar" as const, preferences: { calendar: "gregorian" as const }, hour: "٠٩", period: false },
    { lang: "ar" as const, preferences: { calendar: "gregorian" as const, timeFormat: "h12" as const }, hour: "٩", period: true },
    { lang: "en" as const, preferences: { timeFormat: "h24" as const }, hour: "09", period: false },
  ])("in $lang with $preferences the time reads $hour, with a day period: $period", async ({ lang, preferences, hour, period }) => {
    await mount(lang, <Dates initial="2024-03-01T09:30" withTime preferences={preferences} />);
    expect(segment(lang === "ar" ? "الساعات" : "hour").textContent).toBe(hour);
    // Day, month, year, hour and minute, and the day period on a 12-hour clock.
    expect(screen.getAllByRole("spinbutton")).toHaveLength(period ? 6 : 5);
  });

  it("a date and time hands out the minute, in the local form without seconds or zone", async () => {
    await mount("en", <Dates initial="2024-03-01T09:30" withTime />);
    const minute = segment("minute");
    act(() => minute.focus());
    fireEvent.keyDown(minute, { key: "ArrowUp" });
    expect(screen.getByTestId("value").textContent).toBe("2024-03-01T09:31");
  });

  it("a date typed without its time is told apart from an empty field, and stops being half typed once whole or cleared", async () => {
    await mount("en", <Dates initial={null} withTime />);
    const half = () => screen.getByTestId("half").textContent;
    expect(half()).toBe("");
    typeDigits(segment("month"), "3");
    typeDigits(segment("day"), "14");
    typeDigits(segment("year"), "2025");
    expect(screen.getByTestId("value").textContent).toBe("none");
    expect(half()).toBe("true");
    typeDigits(segment("hour"), "9");
    typeDigits(segment("minute"), "30");
    act(() => void fireEvent.keyDown(segment("AM/PM"), { key: "a" }));
    expect(screen.getByTestId("value").textContent).toBe("2025-03-14T09:30");
    expect(half()).toBe("true,false");
  });

  it("a whole value with one part cleared is half typed again, though the value is still the last whole one", async () => {
    await mount("en", <Dates initial="2024-03-01T09:30" withTime />);
    const minute = segment("minute");
    act(() => minute.focus());
    for (let i = 0; i < 3 && minute.getAttribute("aria-valuetext") !== "Empty"; i++) fireEvent.keyDown(minute, { key: "Backspace" });
    expect(minute.getAttribute("aria-valuetext")).toBe("Empty");
    // The first key took 30 to 3, a whole value; the second left it blank.
    expect(screen.getByTestId("value").textContent).toBe("2024-03-01T09:03");
    expect(screen.getByTestId("half").textContent).toBe("true");
  });

  it("a text that is not a date shows an empty field", async () => {
    await mount("en", <Dates initial="2024-13-40" />);
    expect(segment("month").getAttribute("aria-valuetext")).toBe("Empty");
  });
});

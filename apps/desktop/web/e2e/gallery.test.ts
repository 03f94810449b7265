// The UI kit in the browser: its gallery has no WCAG 2.1 AA violation in
// either language and theme, with or without its overlays open; nothing
// reaches past the window or overlaps at the window's default and least
// sizes; the overlays close and give focus back as a user expects; and the
// signed-in frame fits the window without the document scrolling.
import AxeBuilder from "@axe-core/playwright";
import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { documentScrolls, layoutFaults } from "./layout";

const kSizes = [
  { name: "default", width: 1200, height: 800 },
  { name: "least", width: 800, height: 560 },
] as const;
const kLooks = [
  { lang: "en", theme: "light" },
  { lang: "en", theme: "dark" },
  { lang: "ar", theme: "light" },
  { lang: "ar", theme: "dark" },
] as const;

async function openGallery(page: Page, look: { lang: string; theme: string }, scene = "kit") {
  await page.goto(`/gallery.html?lang=${look.lang}&theme=${look.theme}&scene=${scene}`);
  await expect(page.locator(scene === "kit" ? ".gallery" : ".edge-scene")).toBeVisible();
  await page.evaluate(() => document.fonts.ready);
}

async function violations(page: Page): Promise<string[]> {
  const result = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} ${n.failureSummary ?? ""}`));
}

// The gallery closed and with each overlay open from its trigger; pressing
// Escape closes each again.
const kStates: Array<{ name: string; open: (page: Page) => Promise<void> }> = [
  { name: "closed", open: async () => undefined },
  {
    name: "menu",
    open: async (page) => {
      await page.getByTestId("menu-trigger").click();
      await expect(page.getByRole("menu")).toBeVisible();
    },
  },
  {
    name: "menu with sections",
    open: async (page) => {
      await page.getByTestId("section-menu-trigger").click();
      await expect(page.getByRole("menuitemradio").first()).toBeVisible();
    },
  },
  {
    name: "select",
    open: async (page) => {
      await page.locator(".kit-select-button").first().click();
      await expect(page.getByRole("listbox")).toBeVisible();
    },
  },
  {
    name: "dialog",
    open: async (page) => {
      await page.getByTestId("dialog-trigger").click();
      await expect(page.getByRole("dialog")).toBeVisible();
    },
  },
  {
    name: "tooltip",
    open: async (page) => {
      // Hover opens a tooltip once the pointer is the way the user works.
      await page.mouse.move(1, 1);
      await page.getByTestId("tooltip-trigger").hover();
      await expect(page.getByRole("tooltip")).toBeVisible();
    },
  },
  {
    name: "cut name",
    open: async (page) => {
      await page.getByTestId("cut-name").focus();
      await expect(page.getByRole("tooltip")).toHaveText(/\.pdf$/);
    },
  },
  {
    name: "date picker",
    open: async (page) => {
      await page.locator(".kit-date-button").first().click();
      await expect(page.getByRole("grid")).toBeVisible();
    },
  },
  {
    name: "toast",
    open: async (page) => {
      await page.getByTestId("toast-trigger").click();
      await expect(page.locator(".kit-toast")).toBeVisible();
    },
  },
];

for (const look of kLooks) {
  // One scan a test: a full scan takes seconds on a busy machine.
  for (const state of kStates) {
    test(`the gallery in ${look.lang}, ${look.theme}, ${state.name}, has no accessibility violation`, async ({ page }) => {
      test.slow();
      await page.setViewportSize({ width: 1200, height: 800 });
      await openGallery(page, look);
      await state.open(page);
      expect(await violations(page)).toEqual([]);
    });
  }

  for (const size of kSizes) {
    test(`the gallery in ${look.lang}, ${look.theme}, at the ${size.name} size: nothing past the window, no text over text`, async ({ page }, info) => {
      test.slow();
      await page.setViewportSize(size);
      await openGallery(page, look);
      for (const state of kStates) {
        await state.open(page);
        expect(await layoutFaults(page), state.name).toEqual([]);
        await page.screenshot({ path: info.outputPath(`gallery-${look.lang}-${look.theme}-${size.width}x${size.height}-${state.name}.png`) });
        await page.keyboard.press("Escape");
      }
    });

    test(`menus at the window's edges in ${look.lang}, ${look.theme}, at the ${size.name} size flip or shift to stay inside`, async ({ page }, info) => {
      await page.setViewportSize(size);
      await openGallery(page, look, "edges");
      const triggers = page.locator("[data-testid^=edge-]");
      const count = await triggers.count();
      expect(count).toBe(8);
      for (let i = 0; i < count; i++) {
        const trigger = page.getByTestId(`edge-${i}`);
        await trigger.click();
        const menu = page.getByRole("menu");
        await expect(menu).toBeVisible();
        const faults = await layoutFaults(page);
        const [t, m] = [await trigger.boundingBox(), await menu.boundingBox()];
        if (i === 0) await page.screenshot({ path: info.outputPath(`edges-${look.lang}-${look.theme}-${size.width}x${size.height}.png`) });
        expect(faults, `edge ${i}`).toEqual([]);
        // The menu never covers its own trigger.
        const overlapX = Math.min(t!.x + t!.width, m!.x + m!.width) - Math.max(t!.x, m!.x);
        const overlapY = Math.min(t!.y + t!.height, m!.y + m!.height) - Math.max(t!.y, m!.y);
        expect(overlapX > 1 && overlapY > 1, `edge ${i}: the menu covers its trigger`).toBe(false);
        await page.keyboard.press("Escape");
        await expect(menu).toBeHidden();
      }
    });
  }
}

test.describe("the overlays behave as a user expects", () => {
  test.beforeEach(async ({ page }) => {
    await page.setViewportSize({ width: 1200, height: 800 });
    await openGallery(page, { lang: "en", theme: "light" });
  });

  test("a menu closes on a choice, an outside click and Escape, and gives focus back to its trigger", async ({ page }) => {
    const trigger = page.getByTestId("theme-trigger");
    await trigger.click();
    await page.getByRole("menuitemradio", { name: "Dark" }).click();
    await expect(page.getByRole("menu")).toBeHidden();
    await expect(page.getByTestId("theme-choice")).toHaveText("Dark");
    await expect(trigger).toBeFocused();

    await trigger.click();
    await expect(page.getByRole("menuitemradio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
    await expect(page.getByRole("menuitemradio", { name: "Light" })).toHaveAttribute("aria-checked", "false");
    await page.mouse.click(5, 790);
    await expect(page.getByRole("menu")).toBeHidden();

    await trigger.press("Enter");
    await expect(page.getByRole("menu")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("menu")).toBeHidden();
    await expect(trigger).toBeFocused();
  });

  test("a dialog keeps focus inside, closes on Escape and gives focus back", async ({ page }) => {
    const trigger = page.getByTestId("dialog-trigger");
    await trigger.click();
    const dialog = page.getByRole("dialog", { name: "Delete 3 items?" });
    await expect(dialog).toBeVisible();
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    }
    await page.keyboard.press("Shift+Tab");
    expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    await expect(trigger).toBeFocused();
  });

  test("a field's label, help and error are tied to its input", async ({ page }) => {
    const name = page.getByLabel("Display name");
    await expect(name).toHaveAccessibleDescription("Shown to the people you share with.");
    const email = page.getByLabel("E-mail");
    await expect(email).toHaveAttribute("aria-invalid", "true");
    await expect(email).toHaveAccessibleDescription("Enter a valid e-mail address.");
    await email.fill("someone@example.org");
    await expect(email).not.toHaveAttribute("aria-invalid", "true");
    await expect(page.getByText("Enter a valid e-mail address.")).toHaveCount(0);
  });

  test("a date is typed part by part or picked from the calendar, and a number reads either digits", async ({ page }) => {
    const shown = page.getByTestId("values-shown");
    const until = page.getByRole("group", { name: "Until" });
    await until.getByRole("spinbutton", { name: /^month/ }).click();
    await page.keyboard.type("03012024");
    await expect(shown).toContainText("50 2024-03-01 2024-03-01 2024-03-01T09:30");
    await expect(page.getByText("The end must be in the future.")).toHaveCount(0);

    await page.getByRole("group", { name: "From", exact: true }).getByRole("button").click();
    await page.getByRole("grid").getByRole("button", { name: /March 15, 2024/ }).click();
    await expect(page.getByRole("grid")).toBeHidden();
    await expect(shown).toContainText("1.5 50 2024-03-15 2024-03-01");

    // A field given preferences shows their calendar and first weekday.
    await page.getByRole("group", { name: "Gregorian, weeks from Monday" }).getByRole("button").click();
    await expect(page.getByRole("grid").getByRole("row").nth(1).getByRole("gridcell").first()).toHaveAccessibleName(/^Monday, March 4, 2024/);
    await page.keyboard.press("Escape");

    const seats = page.getByLabel("Seats");
    await seats.fill("٢٥٠");
    await seats.press("Enter");
    await expect(seats).toHaveValue("250");
    await expect(seats).not.toHaveAttribute("aria-invalid", "true");
    await expect(shown).toHaveText(/^250 /);
    // Typed key by key, each digit is written in the language's set in place.
    await seats.press("ControlOrMeta+a");
    await page.keyboard.type("1\u06623");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("\u0660");
    await expect(seats).toHaveValue("1203");
  });

  test("a toast shows its notice until its close button is pressed", async ({ page }) => {
    await page.getByTestId("toast-trigger").click();
    const toast = page.locator(".kit-toast");
    await expect(toast).toContainText("Link copied");
    await toast.getByRole("button", { name: "Close" }).click();
    await expect(toast).toHaveCount(0);
  });
});

// A spinner turns only for a user who did not ask for less motion; asked,
// the gallery's spinner stands still and nothing on the page animates.
for (const reducedMotion of ["no-preference", "reduce"] as const) {
  test(`the spinner with ${reducedMotion} motion ${reducedMotion === "reduce" ? "stands still" : "turns"}`, async ({ page }) => {
    await page.emulateMedia({ reducedMotion });
    await openGallery(page, { lang: "en", theme: "light" });
    await expect(page.locator(".kit-spinner-svg")).toBeVisible();
    const running = () => page.evaluate(() => document.getAnimations().filter((a) => a.playState === "running").map((a) => (a as CSSAnimation).animationName));
    if (reducedMotion === "reduce") expect(await running()).toEqual([]);
    else expect(await running()).toContain("kit-spin");
  });
}

for (const [size, lang] of kSizes.flatMap((s) => (["en", "ar"] as const).map((l) => [s, l] as const))) {
  test(`the signed-in frame in ${lang} at the ${size.name} size fits the window: only the content scrolls`, async ({ page }, info) => {
    await page.setViewportSize(size);
    const account = await control.account({ name: "Frame Fit" });
    await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang });
    await expect(page.getByTestId("greeting")).toBeVisible();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: info.outputPath(`frame-${lang}-${size.width}x${size.height}.png`) });
    const scroll = await documentScrolls(page);
    expect(scroll.width).toBeLessThanOrEqual(scroll.vw);
    expect(scroll.height).toBeLessThanOrEqual(scroll.vh);
    expect(await layoutFaults(page, { within: ".rail, .panel, .header" })).toEqual([]);
    // The content area is the one that scrolls when the screen is long.
    await page.locator(".content").evaluate((c) => c.append(Object.assign(document.createElement("div"), { style: "block-size: 3000px" })));
    const after = await documentScrolls(page);
    expect(after.height).toBeLessThanOrEqual(after.vh);
    expect(await page.locator(".content").evaluate((c) => c.scrollHeight > c.clientHeight)).toBe(true);
  });
}

test("the layout check finds a control past the window, one cut by its box, text a box cuts across, and text over text", async ({ page }) => {
  await page.setViewportSize({ width: 800, height: 560 });
  await page.setContent(`
    <button style="position: absolute; inset-inline-start: 760px; inline-size: 80px">Past</button>
    <div style="overflow: hidden; inline-size: 50px"><button style="inline-size: 120px">Cut</button></div>
    <p style="position: absolute; inset-block-start: 300px; margin: 0">First words</p>
    <p style="position: absolute; inset-block-start: 304px; margin: 0">Second words</p>
    <div style="overflow: auto; block-size: 100px; margin-block-start: 120px"><button style="margin-block-start: 600px">Scrolled</button></div>
    <div style="position: absolute; clip: rect(0 0 0 0); inline-size: 1px; block-size: 1px; overflow: hidden"><input style="inline-size: 200px"></div>
    <div style="position: absolute; inset-block-start: 400px; overflow: hidden; block-size: 30px; inline-size: 90px; line-height: 20px">Words on lines that the box cuts</div>
    <div style="position: absolute; inset-block-start: 460px; overflow: hidden; inline-size: 90px; line-height: 20px; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 1">Words that a clamp ends on purpose</div>
  `);
  const faults = await layoutFaults(page);
  expect(faults).toEqual([
    "the document scrolls sideways (840 > 800)",
    expect.stringMatching(/^button "Past": past the window's side/),
    expect.stringMatching(/^button "Cut": cut by div/),
    'text "Words on lines that the box cu" is cut off by div "Words on lines that the box cuts"',
    'text "First words" overlaps "Second words"',
  ]);
});

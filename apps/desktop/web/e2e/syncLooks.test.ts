// The sign-in, sync, choose-what-syncs, conflicts, devices, billing and
// status screens as a user sees them: in either language and theme, at the window's
// default and least sizes, nothing reaches past the window or overlaps, and
// the screen has no WCAG 2.1 AA violation. Screenshots are kept beside the results.
import AxeBuilder from "@axe-core/playwright";
import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { documentScrolls, layoutFaults } from "./layout";

const GiB = 1_073_741_824;
const kSizes = [
  { width: 1200, height: 800 },
  { width: 800, height: 560 },
] as const;
const kLooks = (["en", "ar"] as const).flatMap((lang) => (["light", "dark"] as const).map((theme) => ({ lang, theme })));

type Account = Awaited<ReturnType<typeof control.account>>;

// Each screen with what it needs to show most of its parts.
const kScreens: Array<{
  route: string; ready: (page: Page) => Promise<void>; native?: (a: Account) => Record<string, unknown>; prepare?: (a: Account) => Promise<void>; signedOut?: true; scope?: string; staff?: true; outsideFrame?: true;
}> = [
  { route: "signIn", signedOut: true, scope: "main.auth", ready: (page) => expect(page.locator("form input").first()).toBeVisible() },
  {
    route: "sync",
    native: (a) => ({
      drives: [
        { namespaceId: a.personalId, organizationId: a.organizationId, organizationName: "Haddad & Sons", kind: "personal",
          status: { state: "error", message: "disk full", uploads: 3, downloads: 1200, pending: 4, errors: [{ path: "/a/virus.exe", message: "infected", at: new Date().toISOString() }] } },
        { namespaceId: a.teamId, organizationId: a.organizationId, organizationName: "Haddad & Sons", kind: "team", driveName: "تصميم", status: { state: "paused", reason: "quota_exceeded" } },
      ],
    }),
    ready: (page) => expect(page.getByTestId("sync-drive").first()).toBeVisible(),
  },
  {
    route: "chooseSync",
    native: (a) => ({
      setUp: false, freeSpace: GiB, exclusions: { [a.personalId]: [{ id: "0b5b1f0e-1111-4111-8111-000000000002", name: "Videos", path: [] }] },
      drives: [
        { namespaceId: a.personalId, organizationId: a.organizationId, organizationName: "Haddad & Sons", kind: "personal", notice: true },
        { namespaceId: a.teamId, organizationId: a.organizationId, organizationName: "Haddad & Sons", kind: "team", driveName: "تصميم", status: { state: "paused" } },
      ],
    }),
    ready: (page) => expect(page.getByTestId("action-bar")).toBeVisible(),
  },
  {
    route: "conflicts",
    prepare: async (a) => {
      await control.post("conflicts", { namespaceId: a.personalId, deviceId: a.otherDeviceId, name: "تقرير الربع.txt", original: "a\n", copy: "b\n" });
    },
    ready: (page) => expect(page.getByTestId("conflict-card")).toBeVisible(),
  },
  { route: "devices", ready: (page) => expect(page.locator("[data-screen=devices] li").first()).toBeVisible() },
  { route: "billing", ready: (page) => expect(page.getByTestId("invoices")).toBeVisible() },
  { route: "status", staff: true, outsideFrame: true, ready: (page) => expect(page.getByRole("form").first()).toBeVisible() },
];

async function violations(page: Page, scope: string): Promise<string[]> {
  const result = await new AxeBuilder({ page }).include(scope).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} ${n.failureSummary ?? ""}`));
}

for (const screen of kScreens) {
  for (const look of kLooks) {
    test(`the ${screen.route} screen in ${look.lang}, ${look.theme}, fits and reads at both sizes`, async ({ page }, info) => {
      const account = await control.account(screen.staff ? { staff: true } : {});
      await screen.prepare?.(account);
      await page.setViewportSize(kSizes[0]);
      await openInShell(page, { session: screen.signedOut ? null : heldSession(account), ...(screen.native ? { native: screen.native(account) } : {}) },
        { "drive.locale": look.lang, "drive.theme": look.theme });
      if (!screen.signedOut) await page.goto(`/#/${screen.route}`);
      await screen.ready(page);
      await page.evaluate(() => document.fonts.ready);
      for (const size of kSizes) {
        await page.setViewportSize(size);
        await page.screenshot({ path: info.outputPath(`${screen.route}-${look.lang}-${look.theme}-${size.width}x${size.height}.png`) });
        // Inside the frame only the content scrolls; a page of its own scrolls whole, but never sideways.
        const scroll = await documentScrolls(page);
        expect(scroll.width, `${size.width}x${size.height}`).toBeLessThanOrEqual(scroll.vw);
        if (!screen.outsideFrame) expect(scroll.height, `${size.width}x${size.height}`).toBeLessThanOrEqual(scroll.vh);
        const faults = await layoutFaults(page, { within: screen.scope ?? "[data-screen]" });
        // What lies below the window's foot of a page that scrolls whole is reached by scrolling it.
        expect(faults.filter((f) => !(screen.outsideFrame && /past the window's top or foot/.test(f))), `${size.width}x${size.height}`).toEqual([]);
      }
      expect(await violations(page, screen.scope ?? "[data-screen]")).toEqual([]);
    });
  }
}

// The walk: every route, the screens shown without a session, the error
// pages and each dialog and panel, in English and Arabic, light and dark, at
// the window's default and least sizes, with no WCAG 2.1 AA violation and
// no layout fault (nothing past the window, no text over text or cut off)
// and nothing that reads wrong in the language (`reading.ts`).
// Screenshots of each scene stay in test-results/.
//
// A group of scenes shares one signed-in page for each look and size, and
// one scene follows another on it, as a user moves through the page.
import AxeBuilder from "@axe-core/playwright";
import { expect, test, type Browser, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { layoutFaults } from "./layout";
import { readingFaults } from "./reading";
import { kGroups, openSignedIn, say, type Lang, type Scene } from "./walkScenes";
import type { TestAccount } from "../test/service";

const kSizes = [
  { name: "default", width: 1200, height: 800 },
  { name: "least", width: 800, height: 560 },
] as const;
// One way the page is seen: its language, theme and window size.
interface Look {
  lang: "en" | "ar";
  theme: "light" | "dark";
  size: "default" | "least";
}

const kLangs: Lang[] = ["en", "ar"];
const kThemes = ["light", "dark"] as const;
const kLooks: Look[] = kLangs.flatMap((lang) => kThemes.flatMap((theme) => kSizes.map((size) => ({ lang, theme, size: size.name }))));
const sizeOf = (look: Look) => kSizes.find((s) => s.name === look.size)!;

// The page has settled: the fonts are in, nothing in the content is still
// loading, and every animation that ends (the content's fade-in) has ended.
async function settled(page: Page) {
  await page.waitForFunction(() => {
    const content = document.querySelector(".content") ?? document.body;
    if (!content.textContent?.trim()) return false;
    return !document.querySelector("[aria-busy=true], .kit-spinner, [role=progressbar]:not([aria-valuenow])");
  });
  await page.evaluate(async () => {
    await document.fonts.ready;
    const ending = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime ?? Infinity));
    await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
  });
}

async function axeFaults(page: Page): Promise<string[]> {
  const result = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`));
}

// Checks the scene on show: no axe violation, no layout fault and nothing
// that reads wrong in its language.
async function check(page: Page, scene: string, owner: string, look: Look, shot: string, within?: string) {
  await settled(page);
  await page.screenshot({ path: shot });
  const found: Record<"axe" | "layout" | "reading", string[]> = {
    axe: await axeFaults(page),
    layout: await layoutFaults(page, within ? { within } : {}),
    reading: await readingFaults(page),
  };
  await test.info().attach(`faults-${scene}`, { contentType: "application/json", body: JSON.stringify({ scene, owner, look, found }) });
  for (const c of ["axe", "layout", "reading"] as const) expect.soft(found[c], `${scene} ${c}`).toEqual([]);
}

const slug = (s: string) => s.replace(/\W+/g, "-");

// The error page that a failure at start shows, signed in.
function errorPage(name: string, kind: string, look: Look, fail: (page: Page, account: TestAccount) => Promise<unknown>) {
  return {
    name,
    owner: "frame" as const,
    async open(page: Page) {
      const account = await control.account();
      await fail(page, account);
      await openInShell(page, { session: heldSession(account) }, { "drive.locale": look.lang, "drive.theme": look.theme });
      await expect(page.locator(`.error-page[data-kind=${kind}]`)).toBeVisible();
    },
  };
}

// Screens shown on a page of their own: without a session, and the error
// pages a failure at start shows.
function aloneScenes(look: Look): Array<{ name: string; owner: Scene["owner"]; open(page: Page): Promise<void> }> {
  return [
    {
      name: "signIn",
      owner: "sync",
      async open(page) {
        await openInShell(page, { session: null }, { "drive.locale": look.lang, "drive.theme": look.theme });
        await expect(page.getByRole("button", { name: say(look.lang, "auth.signIn"), exact: true })).toBeVisible();
      },
    },
    {
      name: "signUp",
      owner: "sync",
      async open(page) {
        await openInShell(page, { session: null }, { "drive.locale": look.lang, "drive.theme": look.theme });
        await page.evaluate(() => {
          location.hash = "#/sign-up";
        });
        await expect(page.locator("form")).toBeVisible();
      },
    },
    errorPage("server error page", "server", look, async (_page, account) => {
      await control.fault({ accountId: account.accountId, path: "/v1/me", method: "GET", status: 500, body: { code: "internal" }, times: 10 });
    }),
    errorPage("offline page", "offline", look, (page) => page.route("**/v1/me", (r) => r.abort("internetdisconnected"))),
    errorPage("unauthorized page", "unauthorized", look, (page) =>
      page.route("**/v1/**", (r) => (r.request().method() === "GET" && !r.request().url().includes("/public/") ? r.fulfill({ status: 401, body: '{"code":"unauthorized"}' }) : r.fallback())),
    ),
  ];
}


for (const look of kLooks) {
  const tag = `${look.lang}, ${look.theme}, ${look.size}`;
  for (const group of kGroups) {
    test.describe(`walk of ${group.name} in ${tag}`, () => {
      // One signed-in page for the group; its scenes follow each other on it.
      test.describe.configure({ mode: "default" });
      let page: Page;
      let account: TestAccount;
      test.beforeAll(async ({ browser }: { browser: Browser }) => {
        account = await group.stage();
        page = await (await browser.newContext({ viewport: sizeOf(look) })).newPage();
        await openSignedIn(page, account, look.lang, look.theme);
      });
      test.afterAll(async () => page?.context().close());
      for (const scene of group.scenes) {
        test(`${scene.name}`, async ({}, info) => {
          test.slow();
          await scene.open(page, look.lang, account);
          await check(page, scene.name, scene.owner, look, info.outputPath(`${slug(scene.name)}-${look.lang}-${look.theme}-${look.size}.png`), scene.within);
          await scene.close?.(page, look.lang);
        });
      }
    });
  }

  test.describe(`walk of the pages of their own in ${tag}`, () => {
    const alone = aloneScenes(look);
    for (const scene of alone) {
      test(scene.name, async ({ page }, info) => {
        test.slow();
        await page.setViewportSize(sizeOf(look));
        await scene.open(page);
        await check(page, scene.name, scene.owner, look, info.outputPath(`${slug(scene.name)}-${look.lang}-${look.theme}-${look.size}.png`));
      });
    }
  });
}

// What the walk visits: every signed-in route, the screens shown without a
// session, the error pages, and each dialog and panel opened from its
// trigger. A scene is reached from the one before it on the same page, so a
// group of scenes shares one signed-in page; each scene says how it opens
// and what shows that it is ready.
import { expect, type Locator, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { api, file, folder } from "./drive";
import type { TestAccount } from "../test/service";
import { en } from "../src/i18n/en";
import { ar } from "../src/i18n/ar";

export type Lang = "en" | "ar";

// A text of the page in `lang`, by its dotted key: triggers are found by the
// names a user reads.
export function say(lang: Lang, key: string): string {
  let at: unknown = lang === "en" ? en : ar;
  for (const segment of key.split(".")) at = (at as Record<string, unknown>)[segment];
  if (typeof at !== "string") throw new Error(`no text ${key}`);
  return at;
}

export interface Scene {
  name: string;
  // Whose screen it is, for the findings each owner reads.
  owner: "frame" | "files" | "share" | "sync" | "org";
  // Shows the scene on a page already in the group's start state.
  open(page: Page, lang: Lang, account: TestAccount): Promise<void>;
  // Takes an overlay down again, so the next scene starts from the screen.
  close?(page: Page, lang: Lang): Promise<void>;
  // What the layout check measures: a dialog's own box (the screen under it
  // is that screen's own scene); the whole page when absent.
  within?: string;
}

// A route shown by changing the address's fragment, as a link does.
function route(name: string, path: string, owner: Scene["owner"], framed = true): Scene {
  return {
    name,
    owner,
    async open(page, _lang, account) {
      const at = path.replace("{member}", account.members[0]?.accountId ?? "");
      await page.evaluate((p) => {
        location.hash = `#${p}`;
      }, at);
      if (framed) await expect(page.getByTestId("frame")).toBeVisible();
      else await expect(page.getByTestId("frame")).toHaveCount(0);
    },
  };
}

// Escape takes an overlay down; one that stays (a screen not yet on the
// kit) goes with a fresh load of the page, so the next scene starts clean.
// The count is read once: React handles the key before the next call.
const escape = async (page: Page, overlay: string) => {
  await page.keyboard.press("Escape");
  if ((await page.locator(overlay).count()) === 0) return;
  await page.evaluate(() => {
    location.hash = "#/";
  });
  await page.reload();
  await expect(page.getByTestId("frame")).toBeVisible();
};

// A dialog of the files screen, opened from the selection bar with one item
// chosen.
function selected(name: string, item: string, action: string, overlay: string, owner: Scene["owner"] = "files"): Scene {
  return {
    name,
    owner,
    within: overlay,
    async open(page, lang, account) {
      await route("files", "/files", "files").open(page, lang, account);
      // The kit hides the box itself under its label, which takes the click.
      await page.locator("label.kit-checkbox", { has: page.getByRole("checkbox", { name: item }) }).click();
      await page.getByTestId("selection-bar").getByRole("button", { name: say(lang, action), exact: true }).click();
      await expect(page.locator(overlay).first()).toBeVisible();
    },
    async close(page) {
      await escape(page, overlay);
      await page.evaluate(() => {
        location.hash = "#/";
      });
    },
  };
}

// An overlay opened from a trigger on the screen on show (or on `at`),
// known by `shown`, taken down with Escape.
function overlay(
  name: string,
  owner: Scene["owner"],
  trigger: (page: Page, lang: Lang) => Locator,
  shown: string,
  options: { at?: string; within?: boolean } = {},
): Scene {
  return {
    name,
    owner,
    ...(options.within ? { within: shown } : {}),
    async open(page, lang, account) {
      if (options.at) await route(name, options.at, owner).open(page, lang, account);
      await trigger(page, lang).click();
      await expect(page.locator(shown).first()).toBeVisible();
    },
    close: (page) => escape(page, shown),
  };
}

export interface Group {
  name: string;
  // The account and what it holds before the page opens.
  stage(): Promise<TestAccount>;
  scenes: Scene[];
}

async function driveAccount(): Promise<TestAccount> {
  const account = await control.account({ name: "Walk Owner", members: [{ name: "Bo Member" }] });
  const reports = await folder(account, "Reports");
  await file(account, "notes.txt", "first line\nsecond line\n");
  await file(account, "summary.txt", "the year in brief", reports.id);
  const old = await file(account, "old.txt", "gone soon");
  await api(account)("DELETE", `/v1/namespaces/${account.personalId}/nodes/${old.id}?ifVersion=${old.version}`);
  await control.post("conflicts", { namespaceId: account.personalId, deviceId: account.otherDeviceId, name: "plan.txt", original: "same\nold line\n", copy: "same\nnew line\n" });
  return account;
}

export const kGroups: Group[] = [
  {
    name: "drive",
    stage: driveAccount,
    scenes: [
      route("home", "/", "files"),
      route("files", "/files", "files"),
      route("search", "/search?q=notes", "files"),
      route("teamDrives", "/drives", "files"),
      route("shared", "/shared", "share"),
      route("favorites", "/favorites", "files"),
      route("recent", "/recent", "files"),
      route("documents", "/documents", "files"),
      route("trash", "/trash", "files"),
      route("archived", "/archived", "files"),
      route("fileRequests", "/file-requests", "share"),
      route("help", "/help", "files"),
      selected("share dialog", "notes.txt", "files.share", "[role=dialog]", "share"),
      selected("details panel", "notes.txt", "itemDetails.open", "[data-testid=details-panel]"),
      selected("file request dialog", "Reports", "files.requestFiles", "[data-testid=request-dialog]", "share"),
      selected("delete dialog", "notes.txt", "files.delete", "[role=dialog], [role=alertdialog]"),
      selected("rename dialog", "notes.txt", "files.rename", "[role=dialog]"),
      selected("move dialog", "notes.txt", "files.move", "[role=dialog]"),
      {
        name: "empty trash question",
        owner: "files",
        within: "[role=alertdialog]",
        async open(page, lang, account) {
          await route("trash", "/trash", "files").open(page, lang, account);
          await page.getByRole("button", { name: say(lang, "trashScreen.emptyTrash"), exact: true }).click();
          await expect(page.getByRole("alertdialog")).toBeVisible();
        },
        async close(page, lang) {
          await page.getByRole("alertdialog").getByRole("button", { name: say(lang, "fileScreens.emptyTrash.no") }).click();
          await expect(page.getByRole("alertdialog")).toHaveCount(0);
        },
      },
      overlay("new folder dialog", "files", (page, lang) => page.getByRole("button", { name: say(lang, "files.newFolder"), exact: true }), "[role=dialog]", { at: "/files", within: true }),
      overlay("palette", "files", (page) => page.getByTestId("palette-open"), "[role=dialog]"),
      {
        name: "uploads panel",
        owner: "files",
        async open(page, lang) {
          await page.evaluate(() =>
            (window as unknown as { __FAKE_SHELL__: { drop(f: unknown[]): void } }).__FAKE_SHELL__.drop([{ name: "dropped.txt", content: "dropped" }]),
          );
          await expect(page.locator(".uploads-panel").getByRole("heading")).toHaveText(say(lang, "uploads.finished"));
        },
        async close(page, lang) {
          await page.locator(".uploads-panel").getByRole("button", { name: say(lang, "uploads.clear") }).click();
          await expect(page.locator(".uploads-panel")).toHaveCount(0);
        },
      },
    ],
  },
  {
    name: "desktop",
    stage: driveAccount,
    scenes: [
      route("sync", "/sync", "sync"),
      route("conflicts", "/conflicts", "sync"),
      route("chooseSync", "/choose-sync", "sync"),
      route("devices", "/devices", "sync"),
      route("settings", "/settings", "sync"),
      route("notificationSettings", "/settings/notifications", "share"),
      route("notifications", "/notifications", "share"),
      route("billing", "/billing", "sync"),
      // Shown alone, full-window, even while signed in.
      route("status", "/status", "sync", false),
      route("notFound", "/no-such-page", "frame"),
      overlay("account menu", "share", (page) => page.getByTestId("account-menu"), "[role=menu]"),
      overlay("bell panel", "share", (page) => page.getByTestId("bell"), "[data-testid=bell-menu]"),
    ],
  },
  {
    // The frame's banner for an address not yet verified, and its dialog.
    name: "verification",
    stage: () => control.account({ name: "Walk Newcomer", emailVerified: false }),
    scenes: [
      route("unverified banner", "/", "frame"),
      overlay("e-mail verification dialog", "sync", (page, lang) => page.getByRole("button", { name: say(lang, "account.verify.open"), exact: true }), "[role=dialog]", { within: true }),
    ],
  },
  {
    name: "organization",
    stage: async () => {
      const account = await control.account({ name: "Walk Staff", staff: true, members: [{ name: "Bo Member" }] });
      return account;
    },
    scenes: [
      route("organization", "/organization", "org"),
      route("audit", "/organization/audit", "org"),
      route("auditAlerts", "/organization/audit/alerts", "org"),
      route("fileTypes", "/organization/file-types", "org"),
      // The member's path is filled in from the staged account.
      route("orgMember", "/organization/members/{member}", "org"),
      route("orgReports", "/organization/reports", "org"),
      route("orgTakedowns", "/organization/takedowns", "org"),
      route("admin", "/admin", "org"),
    ],
  },
];

// Opens the page signed in as `account` in the given language and theme.
export async function openSignedIn(page: Page, account: TestAccount, lang: Lang, theme: "light" | "dark") {
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang, "drive.theme": theme });
  await expect(page.getByTestId("frame")).toBeVisible();
}

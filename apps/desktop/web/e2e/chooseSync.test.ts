import { expect, test, type Locator, type Page } from "@playwright/test";
import { control, emit, heldSession, openInShell, shellCalls } from "./fixtures";
import { layoutFaults } from "./layout";

const GiB = 1_073_741_824;
const F1 = "0b5b1f0e-1111-4111-8111-000000000001";
const F2 = "0b5b1f0e-1111-4111-8111-000000000002";

// The personal drive's top folder as the service lists it: Photos 3 GiB, Videos 5 GiB.
async function scriptListing(accountId: string, ns: string) {
  await control.fault({
    accountId, method: "GET", path: `/v1/namespaces/${ns}/nodes/${ns}/folders`, status: 200, times: 10,
    body: { folders: [{ id: F1, name: "Photos", size: 3 * GiB, hasFolders: false }, { id: F2, name: "Videos", size: 5 * GiB, hasFolders: false }], size: 10 * GiB },
  });
}

function drives(account: { personalId: string; teamId: string; organizationId: string }, over: Array<Record<string, unknown>> = [{}, {}]) {
  return [
    { namespaceId: account.personalId, organizationId: account.organizationId, organizationName: "Acme", kind: "personal", ...over[0] },
    { namespaceId: account.teamId, organizationId: account.organizationId, organizationName: "Acme", kind: "team", driveName: "Design", ...over[1] },
  ];
}

// A switch, box or radio is pressed where it is drawn: its label. The
// input itself is hidden under it for assistive technology. `control` is
// looked for inside each label, so it names no ancestor of its own.
const press = (within: Page | Locator, control: Locator) => within.locator("label", { has: control }).click();

const syncCalls = async (page: Page, names: string[]) => (await shellCalls(page)).filter((c) => names.includes(c.command));

test("first setup: toggles, the space dialog, then exclusions per changed drive and finishing setup", async ({ page }) => {
  const account = await control.account();
  await scriptListing(account.accountId, account.personalId);
  await openInShell(page, {
    session: heldSession(account),
    native: { setUp: false, freeSpace: GiB, drives: drives(account), exclusions: { [account.personalId]: [{ id: F2, name: "Videos", path: [] }] } },
  });
  await expect(page.getByRole("heading", { name: "Choose what syncs" })).toBeVisible();
  await expect(page.getByText("Choose what to sync to this computer")).toBeVisible();
  await page.getByRole("button", { name: "Show folders in My files" }).click();
  const photos = page.getByRole("checkbox", { name: "Sync the folder Photos" });
  const videos = page.getByRole("checkbox", { name: "Sync the folder Videos" });
  await expect(photos).toBeChecked();
  await expect(videos).not.toBeChecked();
  await press(page, photos);
  await press(page, videos);
  await expect(page.getByTestId("space-line")).toHaveText("Needs \u20682 GB\u2069");
  await expect(page.getByTestId("action-bar").getByText("Not enough free space")).toBeVisible();

  await page.getByRole("button", { name: "Start syncing" }).click();
  const dialog = page.getByRole("dialog", { name: "Not enough free space" });
  await expect(dialog).toBeVisible();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  expect(await syncCalls(page, ["sync_set_exclusions", "sync_finish_setup"])).toEqual([]);

  await page.evaluate(() => (window as unknown as { __FAKE_SHELL__: { script(c: string, a: unknown): void } }).__FAKE_SHELL__.script("sync_finish_setup", { reject: "sync.json could not be written" }));
  await page.getByRole("button", { name: "Start syncing" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Apply anyway" }).click();
  await expect(page.getByTestId("choose-failed")).toHaveText("The change could not be saved. Try again.");
  await expect(photos).not.toBeChecked(); // the edited sets stay
  await expect(videos).toBeChecked();

  await page.getByRole("button", { name: "Start syncing" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Apply anyway" }).click();
  await expect(page.getByRole("heading", { name: "Sync & devices" })).toBeVisible();
  const sent = await syncCalls(page, ["sync_set_exclusions", "sync_finish_setup"]);
  expect(sent.slice(-2)).toEqual([
    { command: "sync_set_exclusions", args: { namespaceId: account.personalId, exclusions: [F1] } },
    { command: "sync_finish_setup", args: {} },
  ]);
});

test("not now turns off only enabled drives with keep, finishes setup and goes home", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, {
    session: heldSession(account),
    native: { setUp: false, drives: drives(account, [{ enabled: true }, { enabled: false }]) },
  });
  await page.getByRole("button", { name: "Not now" }).click();
  await expect(page.getByTestId("greeting")).toBeVisible();
  expect(await syncCalls(page, ["sync_set_drive", "sync_finish_setup"])).toEqual([
    { command: "sync_set_drive", args: { namespaceId: account.personalId, enabled: false, keep: true, exclusions: null } },
    { command: "sync_finish_setup", args: {} },
  ]);
});

test("two notices are dismissed in one call and both drives read New", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), native: { drives: drives(account, [{ notice: true }, { notice: true }]) } });
  await expect(page.getByTestId("new-drive-banner")).toHaveCount(2);
  await emit(page, "app://navigate", { route: "chooseSync" });
  await expect(page.getByTestId("badge-new")).toHaveCount(2);
  await expect(page.getByTestId("new-drive-banner")).toHaveCount(0);
  expect(await syncCalls(page, ["sync_dismiss_notices"])).toEqual([
    { command: "sync_dismiss_notices", args: { namespaceIds: [account.personalId, account.teamId] } },
  ]);
});

test("the turn-off dialog keeps or removes the folder", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), native: { drives: drives(account, [{ status: { pending: 3 } }, {}]) } });
  await emit(page, "app://navigate", { route: "chooseSync" });
  await press(page, page.getByRole("switch", { name: "Sync My files to this computer" }));
  let dialog = page.getByRole("dialog", { name: /^Stop syncing \W?My files\W?\?$/ });
  await expect(dialog.getByText("Changes not uploaded yet: 3")).toBeVisible();
  await press(dialog, page.getByRole("radio", { name: /Remove it from this computer/ }));
  await dialog.getByRole("button", { name: "Stop syncing" }).click();
  await expect(dialog).toBeHidden();
  await press(page, page.getByRole("switch", { name: "Sync Design to this computer" }));
  dialog = page.getByRole("dialog", { name: /^Stop syncing \W?Design\W?\?$/ });
  await expect(dialog.getByRole("radio", { name: /Keep the folder on this computer/ })).toBeChecked();
  await dialog.getByRole("button", { name: "Stop syncing" }).click();
  await expect(dialog).toBeHidden();
  expect((await syncCalls(page, ["sync_set_drive"])).map((c) => c.args)).toEqual([
    { namespaceId: account.personalId, enabled: false, keep: false, exclusions: null },
    { namespaceId: account.teamId, enabled: false, keep: true, exclusions: null },
  ]);
  await expect(page.getByText("Removing from this computer…")).toBeVisible();
  await expect(page.getByText("Not synced · folder kept on this computer")).toBeVisible();
});

test("each drive reads the state its sync reports, and the action bar lies inside the screen at the smallest window", async ({ page }) => {
  const account = await control.account();
  await scriptListing(account.accountId, account.personalId);
  await page.setViewportSize({ width: 800, height: 560 });
  await openInShell(page, {
    session: heldSession(account),
    native: {
      setUp: false, freeSpace: GiB, exclusions: { [account.personalId]: [{ id: F2, name: "Videos", path: [] }] },
      drives: [
        ...drives(account, [{}, { status: { state: "paused", reason: "user" } }]),
        { namespaceId: "0b5b1f0e-2222-4222-8222-000000000003", organizationId: account.organizationId, organizationName: "Acme", kind: "team", driveName: "Sales", enabled: false, kept: true },
      ],
    },
  });
  const line = (name: string) => page.getByTestId("choose-drive").filter({ hasText: name }).getByTestId("drive-line");
  await expect(line("My files")).toContainText("Up to date");
  await expect(line("Design")).toContainText("Paused");
  await expect(line("Sales")).toContainText("Not synced · folder kept on this computer");
  await expect(page.getByTestId("choose-drive").filter({ hasText: "Syncing" })).toHaveCount(0);

  await page.getByRole("button", { name: "Show folders in My files" }).click();
  await press(page, page.getByRole("checkbox", { name: "Sync the folder Videos" }));
  const bar = page.getByTestId("action-bar");
  await expect(bar.getByText("Not enough free space")).toBeVisible();
  // The list scrolls above the bar, which no card runs under; the bar keeps
  // within the screen's width and the window.
  const boxes = await page.evaluate(() => {
    const box = (e: Element) => e.getBoundingClientRect().toJSON() as DOMRect;
    const body = document.querySelector("[data-screen=chooseSync] .choose-body")!;
    body.scrollTo(0, body.scrollHeight);
    return {
      bar: box(document.querySelector("[data-testid=action-bar]")!),
      body: box(body),
      screen: box(document.querySelector("[data-screen=chooseSync]")!),
      cards: [...document.querySelectorAll("[data-screen=chooseSync] .card")].map(box),
      doc: [document.scrollingElement!.scrollHeight, innerHeight],
    };
  });
  expect(boxes.body.bottom).toBeLessThanOrEqual(boxes.bar.top);
  for (const card of boxes.cards) expect(card.bottom).toBeLessThanOrEqual(boxes.bar.top);
  expect(boxes.bar.left).toBeGreaterThanOrEqual(boxes.screen.left - 0.5);
  expect(boxes.bar.right).toBeLessThanOrEqual(boxes.screen.right + 0.5);
  expect(boxes.bar.bottom).toBeLessThanOrEqual(560.5);
  expect(boxes.doc[0]).toBe(boxes.doc[1]);
  expect(await layoutFaults(page)).toEqual([]);
});

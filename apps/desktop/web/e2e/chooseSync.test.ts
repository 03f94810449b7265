import { expect, test, type Page } from "@playwright/test";
import { control, emit, heldSession, openInShell, shellCalls } from "./fixtures";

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
  await photos.click();
  await videos.click();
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
  await page.getByRole("switch", { name: "Sync My files to this computer" }).click();
  let dialog = page.getByRole("dialog", { name: "Stop syncing My files?" });
  await expect(dialog.getByText("Changes not uploaded yet: 3")).toBeVisible();
  await dialog.getByLabel(/Remove it from this computer/).check();
  await dialog.getByRole("button", { name: "Stop syncing" }).click();
  await expect(dialog).toBeHidden();
  await page.getByRole("switch", { name: "Sync Design to this computer" }).click();
  dialog = page.getByRole("dialog", { name: "Stop syncing Design?" });
  await expect(dialog.getByLabel(/Keep the folder on this computer/)).toBeChecked();
  await dialog.getByRole("button", { name: "Stop syncing" }).click();
  await expect(dialog).toBeHidden();
  expect((await syncCalls(page, ["sync_set_drive"])).map((c) => c.args)).toEqual([
    { namespaceId: account.personalId, enabled: false, keep: false, exclusions: null },
    { namespaceId: account.teamId, enabled: false, keep: true, exclusions: null },
  ]);
  await expect(page.getByText("Removing from this computer…")).toBeVisible();
  await expect(page.getByText("Not synced · folder kept on this computer")).toBeVisible();
});

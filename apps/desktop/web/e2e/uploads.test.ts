// Files handed to the program, uploaded by the frame's drop watcher through
// the upload queue and the block gateway on its own origin, shown in the
// uploads panel.
import { expect, test, type Page, type Route } from "@playwright/test";
import { control, heldSession, kService, openInShell } from "./fixtures";
import type { TestAccount } from "../test/service";

async function children(account: TestAccount): Promise<Array<{ name: string; revision?: { size?: number; mimeType?: string } }>> {
  const response = await fetch(`${kService}/v1/namespaces/${account.personalId}/nodes/${account.personalId}/children`, {
    headers: { Authorization: `Bearer ${account.session.accessToken}` },
  });
  expect(response.ok).toBe(true);
  return ((await response.json()) as { items: Array<{ name: string }> }).items;
}

const panel = (page: Page) => page.locator(".uploads-panel");

// The rows of a panel whose uploads are all done: it has folded itself,
// so they show once it is opened.
async function finishedRows(page: Page) {
  await expect(panel(page).getByRole("heading")).toHaveText("Uploads finished");
  await panel(page).getByRole("button", { name: "Expand uploads" }).click();
  return panel(page).locator("li");
}

type Dropped = { name: string; content?: string; size?: number };
const drop = (page: Page, files: Dropped[]) =>
  page.evaluate((f) => (window as unknown as { __FAKE_SHELL__: { drop(f: Dropped[]): void } }).__FAKE_SHELL__.drop(f), files);

// Holds the page's requests to `url`; each call of the result gives the next
// one, in the order they came.
async function heldRequests(page: Page, url: string): Promise<() => Promise<Route>> {
  const arrived: Route[] = [];
  const waiting: Array<(route: Route) => void> = [];
  await page.route(url, (route) => {
    const waiter = waiting.shift();
    if (waiter) waiter(route);
    else arrived.push(route);
  });
  return () => new Promise<Route>((resolve) => {
    const route = arrived.shift();
    if (route) resolve(route);
    else waiting.push(resolve);
  });
}

test("a file handed over before the page started is uploaded to the default folder; later drops join the queue", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), drops: [{ name: "handed.txt", content: "handed over before sign-in" }] });
  await expect(page.getByTestId("frame")).toBeVisible();

  await expect((await finishedRows(page)).filter({ hasText: "handed.txt" })).toContainText("Uploaded");
  await expect(panel(page)).toContainText("Uploading to \u2068My files\u2069");
  const first = (await children(account)).find((n) => n.name === "handed.txt");
  expect(first?.revision).toMatchObject({ size: 26, mimeType: "application/octet-stream" });

  // Two files dropped together, one over 1 GiB: only the other is queued.
  await drop(page, [{ name: "disk.iso", size: 2 ** 31 }, { name: "notes.md", content: "# notes" }]);
  // Once the service holds it, the panel has it among its finished rows.
  await expect.poll(async () => (await children(account)).map((n) => n.name)).toContain("notes.md");
  const rows = await finishedRows(page);
  await expect(rows.filter({ hasText: "notes.md" })).toContainText("Uploaded");
  await expect(rows).toHaveCount(2);

  await panel(page).getByRole("button", { name: "Clear finished uploads" }).click();
  await expect(panel(page)).toHaveCount(0);
});

test("a batch whose default folder cannot be read is dropped without a message", async ({ page }) => {
  const account = await control.account();
  const nextRead = await heldRequests(page, `**/v1/organizations/${account.organizationId}/upload-folder`);
  await openInShell(page, { session: heldSession(account), drops: [{ name: "lost.txt", content: "x" }] });
  const refused = await nextRead();
  // The next drop comes while the first batch's folder read is under way,
  // and is read afresh.
  await drop(page, [{ name: "kept.txt", content: "y" }]);
  const read = await nextRead();
  const origin = new URL(page.url()).origin;
  await refused.fulfill({ status: 503, contentType: "application/json", headers: { "Access-Control-Allow-Origin": origin }, body: JSON.stringify({ code: "unavailable" }) });
  await read.continue();
  const rows = await finishedRows(page);
  await expect(rows.filter({ hasText: "kept.txt" })).toContainText("Uploaded");
  await expect(rows).toHaveCount(1);
});

test("a file handed over before the shell answers the page's listen call is still uploaded", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), heldListens: ["app://dropped"] });
  await page.waitForFunction(() =>
    (window as unknown as { __FAKE_SHELL__: { calls: Array<{ command: string; args: { event?: string } }> } }).__FAKE_SHELL__.calls.some(
      (c) => c.command === "plugin:event|listen" && c.args.event === "app://dropped",
    ),
  );
  // Its event reaches no listener yet.
  await drop(page, [{ name: "early.txt", content: "z" }]);
  await page.evaluate(() => (window as unknown as { __FAKE_SHELL__: { releaseListens(): void } }).__FAKE_SHELL__.releaseListens());
  await expect((await finishedRows(page)).filter({ hasText: "early.txt" })).toContainText("Uploaded");
});

test("the panel folds once its uploads are done, and the screen and a preview stay clear of it", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), drops: [{ name: "handed.txt", content: "handed over" }] });
  await expect(panel(page).getByRole("heading")).toHaveText("Uploads finished");
  await expect(panel(page).locator("li")).toHaveCount(0);
  const expand = panel(page).getByRole("button", { name: "Expand uploads" });
  await expect(expand).toHaveAttribute("aria-expanded", "false");

  // Nothing of the screen lies under the panel: the content ends above it.
  const clear = async (what: string) => {
    const top = (await panel(page).boundingBox())!.y;
    const box = (await page.locator(what).boundingBox())!;
    expect(box.y + box.height, what).toBeLessThanOrEqual(top);
  };
  await clear(".content");
  await page.locator("aside.panel").getByRole("link", { name: "My files", exact: true }).click();
  await page.getByRole("button", { name: "handed.txt" }).click();
  await expect(page.getByTestId("preview-name")).toHaveText("handed.txt");
  await clear(".overlay-body");
  await page.keyboard.press("Escape");

  // Opened again it lists the upload; a new upload, once done, folds it again.
  await expand.click();
  await expect(panel(page).locator("li")).toHaveCount(1);
  await panel(page).getByRole("button", { name: "Collapse uploads" }).click();
  await expect(panel(page).locator("li")).toHaveCount(0);
  await drop(page, [{ name: "later.txt", content: "later" }]);
  await expect.poll(async () => (await children(account)).map((n) => n.name)).toContain("later.txt");
  await expect(panel(page).getByRole("heading")).toHaveText("Uploads finished");
  await expect(panel(page).locator("li")).toHaveCount(0);
  await expand.click();
  await expect(panel(page).locator("li")).toHaveCount(2);
  await clear(".content");
});

// Files handed to the program, uploaded by the frame's drop watcher through
// the upload queue and the block gateway on its own origin, shown in the
// uploads panel.
import { expect, test, type Page } from "@playwright/test";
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

test("a file handed over before the page started is uploaded to the default folder; later drops join the queue", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), drops: [{ name: "handed.txt", content: "handed over before sign-in" }] });
  await expect(page.getByTestId("frame")).toBeVisible();

  await expect(panel(page).locator("li", { hasText: "handed.txt" })).toContainText("Uploaded");
  await expect(panel(page)).toContainText("Uploading to \u2068My files\u2069");
  await expect(panel(page).getByRole("heading")).toHaveText("Uploads finished");
  const first = (await children(account)).find((n) => n.name === "handed.txt");
  expect(first?.revision).toMatchObject({ size: 26, mimeType: "application/octet-stream" });

  // Two files dropped together, one over 1 GiB: only the other is queued.
  await page.evaluate(() =>
    (window as unknown as { __FAKE_SHELL__: { drop(f: unknown[]): void } }).__FAKE_SHELL__.drop([
      { name: "disk.iso", size: 2 ** 31 },
      { name: "notes.md", content: "# notes" },
    ]),
  );
  await expect(panel(page).locator("li", { hasText: "notes.md" })).toContainText("Uploaded");
  await expect(panel(page).locator("li")).toHaveCount(2);
  expect((await children(account)).map((n) => n.name)).toContain("notes.md");

  await panel(page).getByRole("button", { name: "Clear finished uploads" }).click();
  await expect(panel(page)).toHaveCount(0);
});

test("a batch whose default folder cannot be read is dropped without a message", async ({ page }) => {
  const account = await control.account();
  await control.fault({ path: `/v1/organizations/${account.organizationId}/upload-folder`, status: 503, body: { code: "unavailable" } });
  await openInShell(page, { session: heldSession(account), drops: [{ name: "lost.txt", content: "x" }] });
  await expect(page.getByTestId("frame")).toBeVisible();
  await expect.poll(async () => (await control.requests()).some((r) => r.path.endsWith("/upload-folder"))).toBe(true);
  // The next drop is read afresh and goes ahead.
  await page.evaluate(() =>
    (window as unknown as { __FAKE_SHELL__: { drop(f: unknown[]): void } }).__FAKE_SHELL__.drop([{ name: "kept.txt", content: "y" }]),
  );
  await expect(panel(page).locator("li", { hasText: "kept.txt" })).toContainText("Uploaded");
  await expect(panel(page).locator("li")).toHaveCount(1);
});

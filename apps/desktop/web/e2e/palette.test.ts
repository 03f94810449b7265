import { expect, test } from "@playwright/test";
import { api, file, folder } from "./drive";
import { control, heldSession, kService, openInShell } from "./fixtures";

test("the command palette opens with Control+K, filters by every word and cycles with the arrow keys", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("frame")).toBeVisible();
  await page.keyboard.press("Control+k");
  const dialog = page.getByRole("dialog", { name: "Command palette" });
  const field = dialog.getByRole("combobox");
  await field.fill("drives team");
  await expect(dialog.getByRole("option")).toHaveText([/Search for “drives team”/, "Team drives"]);
  // The page the query names is the default; the arrows cycle from it.
  await expect(dialog.getByRole("option", { selected: true })).toHaveText("Team drives");
  await field.press("ArrowDown");
  await expect(dialog.getByRole("option", { selected: true })).toHaveText(/Search for/);
  await field.press("ArrowUp");
  await expect(dialog.getByRole("option", { selected: true })).toHaveText("Team drives");
  await field.press("ArrowUp");
  await expect(dialog.getByRole("option", { selected: true })).toHaveText(/Search for/);
  await field.press("ArrowDown");
  await field.press("Enter");
  await expect(dialog).toHaveCount(0);
  await expect(page).toHaveURL(/#\/drives$/);

  // The header's field opens it too; without a query every page and the actions show.
  await page.getByTestId("palette-open").click();
  await expect(dialog.getByRole("option", { name: "Switch theme" })).toBeVisible();
  await expect(dialog.locator('[data-group="search"]')).toHaveCount(0);
  await expect(dialog.getByRole("option", { name: "Admin" })).toHaveCount(0);
  await dialog.getByRole("option", { name: "Conflicts" }).click();
  await expect(page).toHaveURL(/#\/conflicts$/);
});

test("the palette offers pinned saved searches and recent files, then files for the query", async ({ page }) => {
  const account = await control.account();
  const ask = api(account);
  const reports = await folder(account, "Reports");
  await file(account, "budget.xlsx", "numbers", reports.id);
  await ask("POST", `/v1/organizations/${account.organizationId}/saved-searches`, { name: "Pinned pictures", pinned: true, namespaceId: account.personalId, query: { q: "beach", types: ["image"] } });
  await ask("POST", `/v1/organizations/${account.organizationId}/saved-searches`, { name: "Budget search", namespaceId: account.personalId, query: { q: "budget" } });
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("frame")).toBeVisible();

  await page.keyboard.press("Control+k");
  const dialog = page.getByRole("dialog", { name: "Command palette" });
  await expect(dialog.locator('[data-group="saved"]')).toHaveText(["Pinned pictures"]);
  await expect(dialog.locator('[data-group="recent"]')).toHaveText(["budget.xlsx"]);
  await expect(dialog.getByRole("option", { name: "Upload files" })).toBeVisible();

  await dialog.getByRole("combobox").fill("budget");
  await expect(dialog.locator('[data-group="saved"]')).toHaveText(["Budget search"]);
  await expect(dialog.locator('[data-group="files"]')).toHaveText(["budget.xlsx"]);
  await dialog.locator('[data-group="files"]').click();
  await expect(page).toHaveURL(new RegExp(`#/folders/${reports.id}\\?.*select=`));
  await expect(page.getByTestId("preview-name")).toHaveText("budget.xlsx");
});

test("Enter opens the page a query names, not a search for it; group headings are no entries", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("frame")).toBeVisible();
  await page.keyboard.press("Control+k");
  const dialog = page.getByRole("dialog", { name: "Command palette" });
  await dialog.getByRole("combobox").fill("trash");
  await expect(dialog.getByRole("group", { name: "Pages" }).getByRole("option")).toHaveText(["Trash"]);
  await expect(dialog.getByRole("option", { selected: true })).toHaveText("Trash");
  await expect(dialog.getByRole("option", { name: "Pages" })).toHaveCount(0);
  await dialog.getByRole("combobox").press("Enter");
  await expect(dialog).toHaveCount(0);
  await expect(page).toHaveURL(/#\/trash$/);
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Trash");

  // A query that names nothing still searches.
  await page.keyboard.press("Control+k");
  await dialog.getByRole("combobox").fill("quarterly");
  await expect(dialog.getByRole("option", { selected: true })).toHaveText(/Search for “quarterly”/);
  await dialog.getByRole("combobox").press("Enter");
  await expect(page).toHaveURL(/#\/search\?q=quarterly$/);
});

test("the palette's upload entry opens the file chooser, and the files picked are uploaded to the default folder", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("frame")).toBeVisible();
  const names = async () => {
    const response = await fetch(`${kService}/v1/namespaces/${account.personalId}/nodes/${account.personalId}/children`, {
      headers: { Authorization: `Bearer ${account.session.accessToken}` },
    });
    return ((await response.json()) as { items: Array<{ name: string }> }).items.map((n) => n.name);
  };

  for (const name of ["first.txt", "second.txt"]) {
    await page.keyboard.press("Control+k");
    const dialog = page.getByRole("dialog", { name: "Command palette" });
    const chooser = page.waitForEvent("filechooser");
    await dialog.getByRole("option", { name: "Upload files" }).click();
    await (await chooser).setFiles([{ name, mimeType: "text/plain", buffer: Buffer.from(`text of ${name}`) }]);
    await expect(dialog).toHaveCount(0);
    await expect.poll(names).toContain(name);
  }
});

import { expect, test } from "@playwright/test";
import { control } from "./fixtures";
import { api, file, folder, openFiles, pick, visit, tick } from "./drive";

test("the sort, its direction and the view are kept in the account, and keys work the list", async ({ page }) => {
  const account = await control.account();
  await folder(account, "Projects");
  await file(account, "b.txt", "12345");
  await file(account, "a.txt", "1");
  await file(account, "c.txt", "123");
  await openFiles(page, account);
  const names = page.locator(".item-row .item-name");
  const list = page.getByTestId("item-list");
  await expect(names).toHaveText(["Projects", "a.txt", "b.txt", "c.txt"]);
  await expect(list).toHaveAttribute("data-view", "grid");

  await pick(page, "Sort by", "Size");
  await expect(names).toHaveText(["Projects", "a.txt", "c.txt", "b.txt"]);
  await pick(page, "Direction", "Descending");
  await expect(names).toHaveText(["Projects", "b.txt", "c.txt", "a.txt"]);
  await page.getByRole("button", { name: "List", exact: true }).click();
  await expect(list).toHaveAttribute("data-view", "list");
  await expect.poll(async () => (await api(account)<{ filePreferences: unknown }>("GET", "/v1/me")).filePreferences)
    .toEqual({ view: "list", sort: "size", order: "desc" });

  // The listing waits for the account's preferences: while the account's
  // answer is held, the screen shows its folder loading and lists nothing
  // in the default order.
  let answerMe = () => {};
  const meHeld = new Promise<void>((resolve) => (answerMe = resolve));
  await page.route("**/v1/me", async (route) => {
    await meHeld;
    await route.continue();
  });
  const since = await control.lastSeq();
  await visit(page, "/files");
  await expect(page.getByRole("navigation", { name: "Folder path" })).toBeVisible();
  await expect(page.getByText("Loading…")).toBeVisible();
  answerMe();
  await expect(names).toHaveText(["Projects", "b.txt", "c.txt", "a.txt"]);
  await page.unroute("**/v1/me");
  await expect(list).toHaveAttribute("data-view", "list");
  await expect(page.getByRole("button", { name: /Sort by$/ })).toContainText("Size");
  const listed = (await control.requests(since)).filter((r) => r.path.endsWith(`/nodes/${account.personalId}/children`));
  expect(listed.length).toBeGreaterThan(0);
  for (const r of listed) expect(Object.fromEntries(new URLSearchParams(r.query))).toMatchObject({ sort: "size", order: "desc", scope: "all" });

  await page.keyboard.press("Control+a");
  await expect(page.getByTestId("selection-bar")).toContainText("4 selected");
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("selection-bar")).toHaveCount(0);
  // Keys pressed in an open choice are the choice's.
  await page.getByRole("button", { name: /Sort by$/ }).click();
  await expect(page.getByRole("listbox")).toBeVisible();
  await page.keyboard.press("Control+a");
  await expect(page.getByTestId("selection-bar")).toHaveCount(0);
  await page.keyboard.press("Escape");
  await page.locator("h1").click();

  // With focus on an item's check box the keys still work the list.
  await tick(page, "a.txt");
  await page.keyboard.press("F2");
  const rename = page.getByRole("dialog", { name: "Rename" });
  await expect(rename.getByLabel("New name")).toHaveValue("a.txt");
  await rename.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("checkbox", { name: "a.txt" }).focus();
  await page.keyboard.press("Delete");
  await page.getByTestId("delete-dialog").getByRole("button", { name: "Cancel" }).click();
  await page.keyboard.press("Shift+N");
  await expect(page.getByRole("dialog", { name: "New folder" })).toBeVisible();
  await page.getByRole("dialog", { name: "New folder" }).getByRole("button", { name: "Cancel" }).click();
  await page.locator("h1").click();
  await page.keyboard.press("Escape");

  await page.keyboard.press("?");
  const shortcuts = page.getByTestId("shortcut-list");
  await expect(shortcuts.locator("[data-command=selectAll] kbd")).toHaveText(["Ctrl", "A"]);
  // The list is a dialog: the list's keys wait until it closes.
  await page.keyboard.press("Control+a");
  await expect(page.getByTestId("selection-bar")).toHaveCount(0);
  await page.keyboard.press("Escape");
  await expect(shortcuts).toHaveCount(0);
  await page.keyboard.press("?");
  await shortcuts.getByRole("link", { name: "More about keyboard shortcuts" }).click();
  await expect(page).toHaveURL(/#\/help\/keyboard-shortcuts$/);
});

test("the scope narrows the listing, and Show all brings everything back", async ({ page }) => {
  const account = await control.account();
  const inner = await folder(account, "Inner");
  await file(account, "x.txt", "x", inner.id);
  await file(account, "plain.txt", "p");
  const linked = await file(account, "linked.txt", "l");
  await api(account)("POST", `/v1/namespaces/${account.personalId}/shares`, { nodeId: linked.id, permission: "view" });
  await openFiles(page, account);
  const names = page.locator(".item-row .item-name");
  await expect(names).toHaveText(["Inner", "linked.txt", "plain.txt"]);
  const scope = page.getByRole("button", { name: /Show$/ });
  await pick(page, "Show", "Shared items");
  await expect(names).toHaveText(["linked.txt"]);
  await pick(page, "Show", "My items");
  await expect(names).toHaveText(["Inner", "linked.txt", "plain.txt"]);

  await visit(page, `/folders/${inner.id}`);
  await pick(page, "Show", "Shared items");
  await expect(page.getByTestId("files-no-match")).toContainText("No items match these filters.");
  await page.getByRole("button", { name: "Show all" }).click();
  await expect(names).toHaveText(["x.txt"]);
  await expect(scope).toContainText("All items");
});

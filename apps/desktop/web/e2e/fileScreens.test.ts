import { expect, test, type Page } from "@playwright/test";
import { control } from "./fixtures";
import { api, file, folder, openFiles, visit, tick } from "./drive";

async function trashOne(page: Page, name: string) {
  await tick(page, name);
  await page.getByTestId("selection-bar").getByRole("button", { name: "Delete" }).click();
  await page.getByTestId("delete-dialog").getByRole("button", { name: "Delete" }).click();
}

test.describe("saved searches and suggestions", () => {
  test("saves, orders, pins, renames, deletes and runs a search in the drive it names", async ({ page }) => {
    const account = await control.account();
    await file(account, "budget.txt", "b");
    await control.post("files", { namespaceId: account.teamId, deviceId: account.otherDeviceId, name: "team notes.txt", content: "n" });
    await openFiles(page, account, "/search?q=budget");
    const saved = page.getByTestId("saved-searches");
    await expect(saved).toContainText("No saved searches yet.");
    await saved.getByLabel("Name of the search").fill("Budgets");
    await saved.getByRole("button", { name: "Save this search" }).click();
    await visit(page, `/search?q=notes&drive=${account.teamId}`);
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["team notes.txt"]);
    await saved.getByLabel("Name of the search").fill("Team notes");
    await tick(page, "Share with the organization");
    await saved.getByRole("button", { name: "Save this search" }).click();
    await expect(saved.locator(".saved-name")).toHaveText(["Budgets", "Team notes"]);
    await expect(saved.locator("li").nth(1)).toContainText("Shared");

    // Pinned ones come first.
    await saved.locator("li").nth(1).getByRole("button", { name: "Pin" }).click();
    await expect(saved.locator(".saved-name")).toHaveText(["Team notes", "Budgets"]);

    await visit(page, "/search");
    await saved.getByRole("button", { name: "Run Budgets" }).click();
    await expect(page).toHaveURL(/#\/search\?q=budget&drive=/);
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["budget.txt"]);
    await saved.getByRole("button", { name: "Run Team notes" }).click();
    await expect(page).toHaveURL(new RegExp(`drive=${account.teamId}`));
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["team notes.txt"]);

    const budgets = saved.locator("li").filter({ hasText: "Budgets" });
    await budgets.getByRole("button", { name: "Rename" }).click();
    await saved.getByLabel("New name of Budgets").fill("Money");
    await saved.getByLabel("New name of Budgets").press("Enter");
    await expect(saved.locator(".saved-name")).toHaveText(["Team notes", "Money"]);
    await saved.locator("li").filter({ hasText: "Money" }).getByRole("button", { name: "Delete" }).click();
    await expect(saved.locator(".saved-name")).toHaveText(["Team notes"]);
  });

  test("a recorded query comes back as a suggestion, and choosing it searches", async ({ page }) => {
    const account = await control.account();
    await file(account, "quarterly.txt", "q");
    await openFiles(page, account, "/search");
    const field = page.getByLabel("Search files");
    await field.fill("quarterly");
    await field.press("Enter");
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["quarterly.txt"]);
    await field.fill("qua");
    const offered = page.getByTestId("search-suggestions");
    await expect(offered.getByRole("button")).toHaveText(["quarterly"]);
    // The typed text itself is never offered.
    await field.fill("quarterly");
    await expect(offered).toHaveCount(0);
    await field.fill("qu");
    await offered.getByRole("button", { name: "quarterly" }).click();
    await expect(field).toHaveValue("quarterly");
    await expect(page).toHaveURL(/#\/search\?q=quarterly$/);
    await expect(offered).toHaveCount(0);
  });
});

test("an owner creates a team drive; a taken name is refused", async ({ page }) => {
  const account = await control.account();
  await openFiles(page, account, "/drives");
  await expect(page.getByTestId("team-drives").locator("li")).toHaveCount(1);
  await page.getByRole("button", { name: "New team drive" }).click();
  await page.getByLabel("Team drive name").fill("Design");
  await page.getByRole("button", { name: "Create" }).click();
  const made = page.getByTestId("team-drives").locator("li").filter({ hasText: "Design" });
  await expect(made).toContainText("Owner");
  await page.getByRole("button", { name: "New team drive" }).click();
  await page.getByLabel("Team drive name").fill("Design");
  await page.getByRole("button", { name: "Create" }).click();
  await expect(page.getByRole("alert")).toHaveText("A team drive already has this name.");
  await expect(page.getByTestId("team-drives").locator("li")).toHaveCount(2);
});

test("a trash on hold shows only the hold line and cannot be emptied; released, it empties", async ({ page }) => {
  const account = await control.account();
  await file(account, "old.txt", "o");
  await openFiles(page, account);
  await trashOne(page, "old.txt");
  await control.post("trash-hold", { organizationId: account.organizationId, on: true });
  await visit(page, "/trash");
  await expect(page.getByTestId("trash-period")).toHaveText("The trash is on hold, so nothing is deleted.");
  await expect(page.getByText("Your organization keeps items", { exact: false })).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Empty trash" })).toBeDisabled();
  await expect(page.locator(".trash-list li")).toHaveCount(1);
  // The service refuses the purge too.
  await expect(api(account)("DELETE", `/v1/namespaces/${account.personalId}/trash`)).rejects.toThrow(/409.*trash_on_hold/);

  await control.post("trash-hold", { organizationId: account.organizationId, on: false });
  await visit(page, "/trash");
  await page.getByRole("button", { name: "Empty trash" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Empty trash" }).click();
  await expect(page.getByText("The trash is empty", { exact: true })).toBeVisible();
  await expect(page.getByRole("button", { name: "Empty trash" })).toBeDisabled();
});

test("home shows the activity, shared with me, storage and plan cards", async ({ page }) => {
  const account = await control.account();
  await file(account, "fresh.txt", "12345");
  const owner = await control.account({ name: "Olive Owner" });
  await control.post("people", { organizationId: owner.organizationId, accountId: account.accountId });
  const plans = await folder(owner, "Plans");
  await api(owner)("POST", `/v1/namespaces/${owner.personalId}/nodes/${plans.id}/people`, { userIds: [account.accountId], role: "viewer", notify: false });
  await openFiles(page, account, "/");
  const shared = page.getByTestId("home-shared");
  await expect(shared.locator("li")).toHaveCount(1);
  await expect(shared.locator("li")).toContainText("From \u2068Olive Owner\u2069");
  await shared.getByRole("link", { name: "Plans" }).click();
  await expect(page.locator('[data-screen="sharedItem"]')).toBeVisible();
  await visit(page, "/");
  const activity = page.getByTestId("home-activity");
  await expect(activity.locator("li").first()).toContainText("Created");
  await expect(activity.locator("li").first()).toContainText("fresh.txt");
  await activity.getByRole("link", { name: "fresh.txt" }).click();
  await expect(page.locator('[data-screen="files"]')).toBeVisible();
  await visit(page, "/");
  await expect(page.getByTestId("storage-card")).toContainText("of unlimited");
  await expect(page.getByTestId("storage-card")).toHaveAttribute("data-scope", "organization");
  await expect(page.getByTestId("plan-card").getByRole("link", { name: "Plans and billing" })).toBeVisible();
});

import { expect, test } from "@playwright/test";
import { control } from "./fixtures";
import { file, folder, openFiles, visit, tick } from "./drive";
import { choose, typeDate } from "./kitControls";

test.describe("searching", () => {
  test("finds by name in the drive and by content across it, and opens a result in its folder", async ({ page }) => {
    const account = await control.account();
    const docs = await folder(account, "docs");
    const named = await file(account, "budget plan.txt", "quarterly numbers", docs.id);
    await file(account, "minutes.txt", "The budget was approved.");
    await file(account, "budget notes.txt", "budget and more budget");
    await openFiles(page, account, "/search?q=budget");
    const byName = page.getByTestId("name-results");
    const byContent = page.getByTestId("content-results");
    await expect(byName.locator(".item-name")).toHaveText(["budget notes.txt", "budget plan.txt"]);
    // Found by name already: left out of the content results.
    await expect(byContent.locator(".item-name")).toHaveText(["minutes.txt"]);
    await expect(byContent.locator(".snippet")).toContainText("budget was approved");

    await byName.getByRole("button", { name: "budget plan.txt", exact: true }).click();
    await expect(page.locator('[data-screen="files"]')).toBeVisible();
    await expect(page.locator(`[data-id="${named.id}"]`)).toHaveClass(/selected/);

    await visit(page, "/search?q=b");
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["budget notes.txt", "budget plan.txt"]);
    await expect(page.getByTestId("content-results")).toHaveCount(0);
  });

  test("typing updates the route after a pause; types narrow the results", async ({ page }) => {
    const account = await control.account();
    await file(account, "report.pdf", "%PDF-1.4");
    await file(account, "report.txt", "plain");
    await openFiles(page, account, "/search");
    await page.getByLabel("Search files").fill("report");
    await expect(page).toHaveURL(/#\/search\?q=report$/);
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["report.pdf", "report.txt"]);
    await tick(page, "PDFs");
    await expect(page.getByTestId("name-results").locator(".item-name")).toHaveText(["report.pdf"]);
  });

  test("a custom period keeps the typed days in the route and searches from the first day's start to the day after the last", async ({ page }) => {
    const account = await control.account();
    await file(account, "report.txt", "plain");
    await openFiles(page, account, "/search?q=report");
    const body = page.locator("body");
    await choose(body, "Modified", "Custom");
    await typeDate(body, "From", "03012024");
    await expect(page).toHaveURL(/#\/search\?q=report&modified=custom&from=2024-03-01$/);
    const [after, before] = await page.evaluate(() => [new Date(2024, 2, 1).toISOString(), new Date(2024, 2, 3).toISOString()]);
    // The year is typed digit by digit, so earlier years are searched on the way.
    const searched = page.waitForRequest((r) => new URL(r.url()).searchParams.get("modifiedBefore") === before);
    // A day with no year yet is said to be half typed; the route keeps no end.
    await typeDate(body, "To", "0302");
    await expect(page.getByText("Type the whole date, or clear it.")).toBeVisible();
    await expect(page).toHaveURL(/#\/search\?q=report&modified=custom&from=2024-03-01$/);
    await typeDate(body, "To", "03022024");
    await expect(page.getByText("Type the whole date, or clear it.")).toHaveCount(0);
    await expect(page).toHaveURL(/#\/search\?q=report&modified=custom&from=2024-03-01&to=2024-03-02$/);
    expect(new URL((await searched).url()).searchParams.get("modifiedAfter")).toBe(after);
    // The fields read the route back, in the language's order.
    await expect(page.getByRole("group", { name: "To", exact: true })).toContainText("3/2/2024");
  });
});

test.describe("starring and archiving", () => {
  test("stars two items in one bulk call, lists them as favorites, archives them and undoes it", async ({ page }) => {
    const account = await control.account();
    await file(account, "a.txt", "a");
    await file(account, "b.txt", "b");
    await file(account, "c.txt", "c");
    await openFiles(page, account);
    await tick(page, "a.txt");
    await tick(page, "b.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Star", exact: true }).click();
    await expect(page.getByTestId("mark-outcome")).toContainText("Starred: 2 done, 0 already starred.");
    // Both starred now: the bar offers unstar.
    await expect(page.getByTestId("selection-bar").getByRole("button", { name: "Unstar", exact: true })).toBeVisible();

    await page.getByTestId("selection-bar").getByRole("button", { name: "Archive", exact: true }).click();
    await expect(page.getByTestId("mark-outcome")).toContainText("Archived: 2 done");
    await expect(page.locator(".item-row .item-name")).toHaveText(["c.txt"]);
    await tick(page, "Show archived items");
    await expect(page.locator(".item-row .item-name")).toHaveText(["a.txt", "b.txt", "c.txt"]);
    await tick(page, "Show archived items");
    await page.getByTestId("mark-outcome").getByRole("button", { name: "Undo" }).click();
    await expect(page.locator(".item-row .item-name")).toHaveText(["a.txt", "b.txt", "c.txt"]);

    await visit(page, "/favorites");
    // Starred in one call: the same moment, in no particular order.
    const starred = page.getByTestId("row-list").locator(".item-name");
    await expect(starred).toHaveCount(2);
    expect((await starred.allTextContents()).sort()).toEqual(["a.txt", "b.txt"]);
    await page.getByRole("button", { name: "Unstar a.txt" }).click();
    // The row turns to "Star" at once; a refresh of the list may then drop it.
    await expect(page.getByRole("button", { name: "Unstar a.txt" })).toHaveCount(0);
    await visit(page, "/favorites");
    await expect(starred).toHaveText(["b.txt"]);
  });

  test("the archived screen opens a file in its folder with archived items shown", async ({ page }) => {
    const account = await control.account();
    const box = await folder(account, "box");
    const old = await file(account, "old.txt", "o", box.id);
    await openFiles(page, account, `/folders/${box.id}`);
    await tick(page, "old.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Archive", exact: true }).click();
    await expect(page.getByTestId("mark-outcome")).toContainText("\u2068old.txt\u2069 was archived.");
    await visit(page, "/archived");
    await page.getByRole("button", { name: "old.txt" }).click();
    await expect(page.getByLabel("Show archived items")).toBeChecked();
    await expect(page.locator(`[data-id="${old.id}"]`)).toHaveClass(/selected/);
  });

  test("copies an item into the folder on show under a free name", async ({ page }) => {
    const account = await control.account();
    await file(account, "draft.txt", "d");
    await openFiles(page, account);
    await tick(page, "draft.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Copy", exact: true }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Copy", exact: true }).click();
    await expect(page.locator(".item-row .item-name")).toHaveText(["draft (copy).txt", "draft.txt"]);
  });
});

test.describe("other lists", () => {
  test("recent groups today's files, home greets by the first name, team drives show the role", async ({ page }) => {
    const account = await control.account();
    await file(account, "fresh.txt", "f");
    await openFiles(page, account, "/recent");
    await expect(page.getByTestId("day-group").locator("h2")).toHaveText(["Today"]);
    await expect(page.getByTestId("row-list").locator(".item-name")).toHaveText(["fresh.txt"]);
    await visit(page, "/");
    await expect(page.getByTestId("greeting")).toHaveText(/^Hello, \S+$/);
    // The quick actions read as separate words, not "My filesSearch…".
    expect((await page.getByRole("navigation", { name: "Quick actions" }).innerText()).replace(/\s+/g, " ")).toBe("My files Search Favorites Team drives");
    await expect(page.getByTestId("home-recent").locator(".item-name")).toHaveText(["fresh.txt"]);
    await visit(page, "/drives");
    await expect(page.getByTestId("team-drives").locator("li")).toHaveCount(1);
    await expect(page.getByTestId("team-drives")).toContainText("Owner");
  });

  test("help lists the articles and searches them", async ({ page }) => {
    const account = await control.account();
    await openFiles(page, account, "/help");
    await expect(page.getByTestId("help-articles").locator("li")).toHaveCount(8);
    await page.getByLabel("Search help").fill("Keyboard");
    await expect(page.getByTestId("help-hits").getByRole("link")).toHaveText(["Keyboard shortcuts"]);
    await page.getByTestId("help-hits").getByRole("link").click();
    await page.getByLabel("Search help").fill("");
    await expect(page.getByTestId("help-article")).toContainText("Shift+N");
  });
});

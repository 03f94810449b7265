import { expect, test } from "@playwright/test";
import { control, heldSession, kService, openInShell } from "./fixtures";
import { choose, typeDate } from "./kitControls";

test("staff open an incident and resolve it; a visitor reads it in the page's language", async ({ page, browser }) => {
  const staff = await control.account({ name: "Sam Staff", staff: true });
  const tag = `${Date.now()}`;
  await openInShell(page, { session: heldSession(staff) });
  await page.goto("/#/status");
  const console = page.getByRole("form", { name: "Open an incident or maintenance" });
  await console.getByRole("button", { name: /Impact$/ }).click();
  await page.getByRole("option", { name: "Major" }).click();
  // A box is pressed where it is drawn: its label.
  await console.locator("label", { has: page.getByRole("checkbox", { name: "Previews" }) }).click();
  await expect(console.getByRole("checkbox", { name: "Previews" })).toBeChecked();
  // Each text keeps its language's direction whatever is typed first.
  await expect(console.getByLabel("Title (English)")).toHaveAttribute("dir", "ltr");
  await expect(console.getByLabel("Title (Arabic)")).toHaveAttribute("dir", "rtl");
  await console.getByLabel("Title (English)").fill(`Previews down ${tag}`);
  await console.getByRole("button", { name: "Open" }).click();
  await expect(console.getByRole("alert")).toHaveText("Write the text in both languages.");
  await console.getByLabel("Title (Arabic)").fill(`المعاينات معطلة ${tag}`);
  await console.getByLabel("Message (English)").fill("We are looking into it.");
  await console.getByLabel("Message (Arabic)").fill("نحن نتحقق من الأمر.");
  await console.getByRole("button", { name: "Open" }).click();

  const incident = page.locator("article", { hasText: `Previews down ${tag}` });
  await expect(incident).toContainText("Investigating");
  await expect(page.locator("[data-component=previews]")).toHaveAttribute("data-state", "outage");

  const visitor = await browser.newPage();
  await openInShell(visitor, {}, { "drive.locale": "ar" });
  await visitor.goto("/#/status");
  await expect(visitor.locator("article", { hasText: `المعاينات معطلة ${tag}` })).toBeVisible();
  await expect(visitor.getByText(`Previews down ${tag}`)).toHaveCount(0);

  const update = incident.getByRole("form", { name: "Post an update" });
  await update.getByRole("button", { name: /Status$/ }).click();
  await page.getByRole("option", { name: /^Resolved/ }).click();
  await update.getByLabel("Message (English)").fill("Fixed.");
  await update.getByLabel("Message (Arabic)").fill("تم الإصلاح.");
  await update.getByRole("button", { name: "Post" }).click();
  await expect(incident).toHaveCount(0);
  await expect(page.getByRole("region", { name: "Past 14 days" })).toContainText(`Previews down ${tag}`);
  await visitor.close();
});

test("staff schedule maintenance with its window typed to the minute, sent as the instants of those local times", async ({ page }) => {
  const staff = await control.account({ name: "Sam Staff", staff: true });
  const tag = `${Date.now()}`;
  await openInShell(page, { session: heldSession(staff) });
  await page.goto("/#/status");
  const form = page.getByRole("form", { name: "Open an incident or maintenance" });
  await choose(form, "Kind", "Maintenance");
  await form.locator("label", { has: page.getByRole("checkbox", { name: "Search" }) }).click();
  await form.getByLabel("Title (English)").fill(`Index rebuild ${tag}`);
  await form.getByLabel("Title (Arabic)").fill(`إعادة بناء الفهرس ${tag}`);
  await form.getByLabel("Message (English)").fill("Search may be slow.");
  await form.getByLabel("Message (Arabic)").fill("قد يكون البحث بطيئًا.");
  await typeDate(form, "Starts", "0301209909 30P");
  // An end with its date but no time is refused, not sent as no end.
  await typeDate(form, "Ends", "03012099");
  const seq = await control.lastSeq();
  await form.getByRole("button", { name: "Open" }).click();
  await expect(form.getByText("Type the whole start and end date and time.")).toBeVisible();
  expect((await control.requests(seq)).some((r) => r.path.endsWith("/status/incidents"))).toBe(false);
  await typeDate(form, "Ends", "0301209911 00P");
  const sent = page.waitForRequest((r) => r.method() === "POST" && r.url().endsWith("/v1/platform/status/incidents"));
  await form.getByRole("button", { name: "Open" }).click();
  const body = (await sent).postDataJSON() as { startsAt: string; endsAt: string };
  const [start, end] = await page.evaluate(() => [new Date(2099, 2, 1, 21, 30).toISOString(), new Date(2099, 2, 1, 23, 0).toISOString()]);
  expect([body.startsAt, body.endsAt]).toEqual([start, end]);
  await expect(page.locator("article", { hasText: `Index rebuild ${tag}` })).toBeVisible();
});

test("the console grants a plan, suspends and lifts, and runs a rollout for the organization", async ({ page }) => {
  const staff = await control.account({ name: "Sam Staff", staff: true });
  const org = `Rollout Org ${Date.now()}`;
  const target = await control.account({ name: "Rae", organization: org });
  await openInShell(page, { session: heldSession(staff) });
  await page.goto("/#/admin");
  await page.getByLabel("Find an organization").fill(org);
  await page.getByRole("button", { name: "Search", exact: true }).click();
  await page.getByText(new RegExp(org)).click();
  await expect(page.getByRole("radio", { name: new RegExp(org) })).toBeChecked();
  const panel = page.locator(`[data-organization="${target.organizationId}"]`);
  await expect(panel.locator("[data-field=effectivePlan]")).toHaveText("team");

  await choose(panel, "Granted plan", "business");
  await typeDate(panel, "Grant ends", "0101202010 00A");
  await panel.getByLabel("Reason for the grant").fill("pilot");
  await panel.getByRole("button", { name: "Set grant" }).click();
  await expect(panel.getByRole("alert")).toHaveText("The end must be in the future.");
  await typeDate(panel, "Grant ends", "0101209910 00A");
  await panel.getByRole("button", { name: "Set grant" }).click();
  await expect(panel.locator("[data-field=effectivePlan]")).toHaveText("business");
  // The end's minute cleared: the field still holds the last whole end, which is not what it shows.
  const minute = panel.getByRole("group", { name: "Grant ends", exact: true }).getByRole("spinbutton", { name: /^minute/ });
  await minute.click();
  while ((await minute.getAttribute("aria-valuetext")) !== "Empty") await page.keyboard.press("Backspace");
  const seq = await control.lastSeq();
  await panel.getByRole("button", { name: "Set grant" }).click();
  await expect(panel.getByRole("alert")).toHaveText("Type the whole end date and time.");
  expect((await control.requests(seq)).some((r) => r.path.endsWith("/grant"))).toBe(false);

  await panel.getByLabel("Reason for the suspension").fill("unpaid");
  await panel.getByRole("button", { name: "Suspend organization" }).click();
  await expect(panel.locator("[data-field=suspended]")).toHaveText("Suspended: unpaid");
  await panel.getByRole("button", { name: "Lift suspension" }).click();
  await expect(panel.locator("[data-field=suspended]")).toHaveText("Active");

  const key = `dark_mode_${Date.now()}`;
  const rollouts = page.getByRole("region", { name: "Feature rollouts" });
  await rollouts.getByLabel("Feature key").fill(key);
  await rollouts.getByLabel("Percentage", { exact: true }).fill("١٠");
  await rollouts.getByRole("button", { name: "Create rollout" }).click();
  const row = rollouts.locator(`[data-rollout="${key}"]`);
  await expect(row).toContainText("10%");
  await row.getByRole("button", { name: "Pause" }).click();
  await expect(row).toHaveAttribute("data-state", "paused");
  await row.getByRole("button", { name: "Include this organization" }).click();
  await expect.poll(async () => {
    const r = await fetch(`${kService}/v1/platform/rollouts`, { headers: { Authorization: `Bearer ${staff.session.accessToken}` } });
    const items = ((await r.json()) as { items: Array<{ key: string; organizations: string[] }> }).items;
    return items.find((x) => x.key === key)?.organizations;
  }).toEqual([target.organizationId]);
  await row.getByRole("button", { name: "Archive" }).click();
  await expect(row).toHaveAttribute("data-state", "archived");
  await expect(row.getByRole("button")).toHaveCount(0);
});

import { readFile } from "node:fs/promises";
import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, kService, openInShell, signInWithForm } from "./fixtures";
import { choose, typeDate } from "./kitControls";
import type { TestAccount } from "../test/service";

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

async function openAs(page: Page, owner: TestAccount, path: string) {
  await openInShell(page, { session: heldSession(owner) }, { "drive.locale": "en", "drive.organization": owner.organizationId });
  await page.goto(`/#${path}`);
}

async function downloaded(page: Page, click: () => Promise<void>) {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]);
  return { name: download.suggestedFilename(), text: await readFile((await download.path())!, "utf8") };
}

test("the audit log pages by 50, filters, opens one event and exports what it shows", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization");
  await expect(page.getByTestId("seats")).toBeVisible();
  await control.post("org-admin", {
    organizationId: owner.organizationId,
    audit: [{ action: "sign_in_failed", outcome: "failure", actor: "mallory@example.test", ip: "10.2.3.4" }],
    auditCount: 60,
  });
  await page.goto("/#/organization/audit");
  const rows = page.getByTestId("audit-row");
  await expect(rows).toHaveCount(50);
  await page.getByRole("button", { name: "Load more" }).click();
  await expect(rows).toHaveCount(61);
  await expect(page.getByRole("button", { name: "Load more" })).toHaveCount(0);

  // The times are sent as the instants of the local times typed.
  const filters = page.getByRole("form", { name: "Filters" });
  await typeDate(filters, "From", "0301209909 30P");
  await typeDate(filters, "To", "0301209909 00P");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(page.getByRole("alert")).toHaveText("The end is before the start.");
  await typeDate(filters, "To", "0301209911 00P");
  const asked = page.waitForRequest((r) => new URL(r.url()).pathname.endsWith("/audit") && new URL(r.url()).searchParams.has("from"));
  await page.getByRole("button", { name: "Apply" }).click();
  const query = new URL((await asked).url()).searchParams;
  const [start, end] = await page.evaluate(() => [new Date(2099, 2, 1, 21, 30).toISOString(), new Date(2099, 2, 1, 23, 0).toISOString()]);
  expect([query.get("from"), query.get("to")]).toEqual([start, end]);
  await expect(rows).toHaveCount(0);
  await page.getByRole("button", { name: "Clear", exact: true }).click();
  await expect(rows).toHaveCount(61);

  await page.getByLabel("IP address").fill("10.2.3.400");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(page.getByRole("alert")).toHaveText("Type an IPv4 or IPv6 address.");
  await page.getByLabel("IP address").fill("10.2.3.4");
  await choose(page.getByRole("form", { name: "Filters" }), "Outcome", "Failed");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(rows).toHaveCount(1);
  await expect(rows).toContainText("mallory@example.test");

  const csv = await downloaded(page, () => page.getByRole("button", { name: "Export CSV" }).click());
  expect(csv.name).toBe(`audit-log-${today()}.csv`);
  expect(csv.text.split("\r\n").filter(Boolean)).toHaveLength(2);
  const jsonl = await downloaded(page, () => page.getByRole("button", { name: "Export JSON lines" }).click());
  expect(jsonl.name).toBe(`audit-log-${today()}.jsonl`);
  expect(JSON.parse(jsonl.text.trim()).actor).toBe("mallory@example.test");

  await rows.getByRole("link", { name: "Open" }).click();
  await expect(page.getByTestId("audit-event")).toContainText("Sign-in failed");
  await expect.poll(() => page.evaluate(() => location.hash)).toMatch(/^#\/organization\/audit\?event=/);
});

test("alert rules are checked, created and paused", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization/audit/alerts");
  const seq = await control.lastSeq();
  await page.getByLabel("Threshold").fill("0");
  await page.getByLabel("Recipients (e-mail addresses)").fill("sec@example.test");
  await page.getByRole("button", { name: "Create rule" }).click();
  await expect(page.getByRole("alert")).toHaveText("The threshold is a whole number from 1 to 1000.");
  expect((await control.requests(seq)).some((r) => r.method === "POST" && r.path.endsWith("/alert-rules"))).toBe(false);
  await page.getByLabel("Threshold").fill("5");
  await page.getByRole("button", { name: "Create rule" }).click();
  const rule = page.getByTestId("rule-failed_sign_ins");
  await expect(rule).toContainText("at 5 within 15 min");
  await rule.getByRole("button", { name: "Pause" }).click();
  await expect(rule).toContainText("Paused");
});

test("a half-typed audit time is refused with its message rather than sent as no time, and Clear takes it away", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization/audit");
  const filters = page.getByRole("form", { name: "Filters" });
  await expect(filters).toBeVisible();
  const seq = await control.lastSeq();
  await typeDate(filters, "From", "03012099");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(page.getByRole("alert")).toHaveText("Pick a valid date and time.");
  expect((await control.requests(seq)).some((r) => r.path.endsWith("/audit") && r.query.includes("from="))).toBe(false);
  await page.getByRole("button", { name: "Clear", exact: true }).click();
  await expect(filters.getByRole("group", { name: "From", exact: true }).getByRole("spinbutton", { name: /^month/ })).toHaveAttribute("aria-valuetext", "Empty");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(page.getByRole("alert")).toHaveCount(0);
});

test("a member is told the audit log and file types are not theirs", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Bo Member", role: "member" }] });
  const bo = owner.members[0]!;
  await openInShell(page, {}, { "drive.locale": "en", "drive.organization": owner.organizationId });
  await signInWithForm(page, bo.email, "correct-horse-battery");
  await expect(page.getByTestId("greeting")).toBeVisible();
  await page.goto("/#/organization/audit");
  await expect(page.getByTestId("audit-failure")).toHaveText("Only owners and admins can see the audit log.");
  await page.goto("/#/organization/file-types");
  await expect(page.getByTestId("policy-failure")).toHaveText("Only owners and admins can change the file-type policy.");
});

test("the member page shows usage, wipes another device through the wipe dialog and empties the trash", async ({ page }) => {
  const owner = await control.account();
  await control.post("org-admin", { organizationId: owner.organizationId, memberTrash: { [owner.accountId]: [{ name: "old.txt", size: 10 }, { name: "older.txt", size: 20 }] } });
  await openAs(page, owner, `/organization/members/${owner.accountId}`);
  await expect(page.getByTestId("member-usage")).toContainText("no limit");
  await expect(page.getByTestId("member-device-This computer").getByRole("button")).toHaveCount(0);
  await page.getByTestId("member-device-Other computer").getByRole("button", { name: /wipe/i }).click();
  await page.getByRole("dialog").getByRole("button", { name: /wipe/i }).last().click();
  await expect(page.getByTestId("member-device-Other computer")).toContainText(/pending|requested|wipe/i);
  await expect(page.getByTestId("member-device-Other computer").getByRole("button")).toHaveCount(0);

  await page.getByTestId("member-trash-old.txt").getByRole("button", { name: "Delete forever" }).click();
  await expect(page.getByTestId("member-trash-old.txt")).toHaveCount(0);
  await page.getByRole("button", { name: "Empty trash" }).click();
  await expect(page.getByText("The trash is empty.")).toBeVisible();
});

test("a member's page says so when the member has no device signed in", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Bo Member" }] });
  await openAs(page, owner, `/organization/members/${owner.members[0]!.accountId}`);
  await expect(page.getByRole("region", { name: "Devices" })).toContainText("No devices are signed in.");
});

test("reports export as {report}-report-{date}.csv", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization/reports");
  await expect(page.getByRole("region", { name: "Storage by member" })).toContainText(owner.email);
  const usage = await downloaded(page, () => page.getByRole("region", { name: "Storage by member" }).getByRole("button", { name: "Export CSV" }).click());
  expect(usage.name).toBe(`usage-report-${today()}.csv`);
  expect(usage.text).toContain(`${owner.email},`);
  const activity = await downloaded(page, () => page.getByRole("region", { name: "Activity" }).getByRole("button", { name: "Export CSV" }).click());
  expect(activity.name).toBe(`activity-report-${today()}.csv`);
});

test("file types: a drive's own policy, and the report of files that break it", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization/file-types");
  await page.getByText("Every type except those below", { exact: true }).click();
  await expect(page.getByRole("radio", { name: "Every type except those below" })).toBeChecked();
  await page.getByLabel("Extensions").fill("EXE, .Sh");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await expect(page.getByTestId("policy-form")).toContainText(".exe");
  await page.getByRole("button", { name: "Save policy" }).click();
  await expect(page.getByRole("status")).toHaveText("Saved.");
  const stored = await fetch(`${kService}/v1/organizations/${owner.organizationId}/file-policy`, { headers: { Authorization: `Bearer ${owner.session.accessToken}` } });
  expect(await stored.json()).toMatchObject({ mode: "block", extensions: ["exe", "sh"] });

  await choose(page.locator("[data-screen=fileTypes]"), "Applies to", "Team Drive");
  await expect(page.getByText("This drive follows the organization's policy.")).toBeVisible();
  await page.getByText("Only the types below", { exact: true }).click();
  await expect(page.getByRole("radio", { name: "Only the types below" })).toBeChecked();
  await expect(page.getByRole("alert")).toHaveText("List at least one kind or extension to allow.");
  await page.getByText("PDFs", { exact: true }).click();
  await expect(page.getByRole("checkbox", { name: "PDFs" })).toBeChecked();
  await page.getByRole("button", { name: "Save policy" }).click();
  await expect(page.getByRole("button", { name: "Follow the organization's policy" })).toBeVisible();
  await page.getByRole("button", { name: "Find them" }).click();
  await expect(page.getByText("Every stored file follows the policy.")).toBeVisible();
});

test("takedowns take an appeal; leaving says 'left', not 'removed'", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Co Owner", role: "owner" }] });
  await control.post("org-admin", { organizationId: owner.organizationId, takedowns: [{ target: "shared-link", reason: "copyright" }] });
  await openAs(page, owner, "/organization/takedowns");
  const item = page.getByTestId("takedown-shared-link");
  await expect(item.getByTestId("takedown-state")).toHaveText("Content removed");
  await item.getByLabel("Your appeal").fill("  We hold the licence.  ");
  await item.getByRole("button", { name: "Send appeal" }).click();
  await expect(item.getByTestId("takedown-state")).toHaveText("Appealed");
  await expect(item.locator("blockquote")).toHaveText("We hold the licence.");

  await page.goto("/#/organization");
  await page.getByRole("region", { name: "Leave the organization" }).getByRole("button", { name: "Leave", exact: true }).click();
  await page.getByRole("button", { name: "Leave now" }).click();
  await expect(page.getByTestId("org-loss")).toContainText("You left the organization.");
});

test("organization sections: a removed member's drive is kept and made a team drive; groups; trash retention", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Bo Member" }, { name: "Cy Member" }] });
  const [bo, cy] = owner.members as [TestAccount["members"][0], TestAccount["members"][0]];
  await openAs(page, owner, "/organization");
  await page.getByTestId(`member-${bo.email}`).getByRole("button", { name: "Remove" }).click();
  const kept = page.getByTestId(`retained-${bo.email}`);
  await expect(kept).toContainText("Bo Member");
  await kept.getByRole("button", { name: "Make a team drive" }).click();
  await expect(kept).toHaveCount(0);
  await expect(page.getByRole("region", { name: "Team drives" })).toContainText("Bo Member (retained)");

  await page.getByLabel("Group name").fill("Design");
  await page.getByRole("button", { name: "Create group" }).click();
  const group = page.getByTestId("group-Design");
  await choose(group, "Add a member to Design", cy.email);
  await group.getByRole("button", { name: "Add", exact: true }).click();
  await expect(group).toContainText("1 member");
  await expect(group).not.toContainText("1 members");
  await expect(group).toContainText(cy.email);

  const trash = page.getByRole("region", { name: "Trash retention" });
  await trash.getByLabel("Days items stay in the trash").fill("٠");
  await trash.getByRole("button", { name: "Save" }).click();
  await expect(trash.getByRole("alert")).toHaveText("Type a whole number of days from 1 to 3,650.");
  await trash.getByLabel("Days items stay in the trash").fill("٩٠");
  await trash.getByRole("button", { name: "Save" }).click();
  await expect(trash.getByRole("status")).toHaveText("Saved.");
  const stored = await fetch(`${kService}/v1/organizations/${owner.organizationId}/trash-settings`, { headers: { Authorization: `Bearer ${owner.session.accessToken}` } });
  expect(await stored.json()).toEqual({ retentionDays: 90, legalHold: false });
});

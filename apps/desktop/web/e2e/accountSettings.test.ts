import { expect, test } from "@playwright/test";
import { control, heldSession, kService, openInShell, shellCalls } from "./fixtures";

const kCode = "246810";

async function me(token: string) {
  const r = await fetch(`${kService}/v1/me`, { headers: { Authorization: `Bearer ${token}` } });
  return { status: r.status, body: r.ok ? ((await r.json()) as Record<string, unknown>) : null };
}

test("settings change the e-mail address with a code, and set up and turn off two-step verification", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.goto("/#/settings");

  const email = page.getByTestId("email-section");
  await expect(email).toBeVisible();
  await expect(page.getByText("This screen is on its way.")).toHaveCount(0);
  await email.getByLabel("New e-mail address").fill(account.email.toUpperCase());
  await email.getByRole("button", { name: "Change address" }).click();
  await expect(email.getByText("This is already your address.")).toBeVisible();
  const next = `new-${account.accountId}@example.test`;
  await email.getByLabel("New e-mail address").fill(next);
  await email.getByRole("button", { name: "Change address" }).click();
  await expect(email.getByTestId("email-pending")).toContainText(next);
  await expect(email.getByRole("button", { name: /Send again in \d+ s/ })).toBeDisabled();
  await email.getByLabel("Code sent to the new address").fill("000-000");
  await email.getByRole("button", { name: "Confirm" }).click();
  await expect(email.getByRole("alert")).toBeVisible();
  await email.getByLabel("Code sent to the new address").fill("246 810");
  await email.getByRole("button", { name: "Confirm" }).click();
  await expect(email.getByTestId("email-pending")).toHaveCount(0);
  await expect(email).toContainText(`Current address: ${next}`);
  expect((await me(account.session.accessToken)).body?.email).toBe(next);

  const mfa = page.getByTestId("mfa-section");
  await expect(mfa.getByText("Two-step verification is off.")).toBeVisible();
  await mfa.getByRole("button", { name: "Set up an authenticator app" }).click();
  await expect(mfa.getByTestId("totp-secret")).not.toBeEmpty();
  await mfa.getByLabel("Code", { exact: true }).fill(kCode);
  await mfa.getByRole("button", { name: "Turn on" }).click();
  await expect(mfa.getByText("Two-step verification is on.")).toBeVisible();
  const codes = await mfa.getByTestId("recovery-codes").locator("code").allTextContents();
  expect(codes).toHaveLength(10);
  expect(codes[0]).toMatch(/^[a-z0-9]{5}-[a-z0-9]{5}$/);
  expect((await me(account.session.accessToken)).body?.mfaMethods).toEqual(["totp"]);

  const off = mfa.getByTestId("mfa-disable");
  await off.getByRole("button", { name: /Verify with$/ }).click();
  await page.getByRole("option", { name: "Recovery code" }).click();
  await off.getByLabel("Code", { exact: true }).fill(codes[2]!);
  await off.getByRole("button", { name: "Turn off two-step verification" }).click();
  await expect(mfa.getByText("Two-step verification is off.")).toBeVisible();
  expect((await me(account.session.accessToken)).body?.mfaEnabled).toBe(false);
});

test("privacy, link defaults and sign-in alerts are kept by the service; passkeys show only with the feature", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.goto("/#/settings");
  await expect(page.getByTestId("mfa-section")).toBeVisible();
  await expect(page.getByTestId("passkeys-section")).toHaveCount(0);

  await page.getByTestId("link-defaults-section").getByRole("button", { name: /Link expires$/ }).click();
  await page.getByRole("option", { name: "After 7 days" }).click();
  await expect.poll(async () => (await me(account.session.accessToken)).body?.sharingDefaults).toEqual({ linkPermission: "view", linkExpiryDays: 7 });
  await page.getByTestId("privacy-section").getByRole("button", { name: /Who sees my e-mail address$/ }).click();
  await page.getByRole("option", { name: "Nobody" }).click();
  await expect.poll(async () => (await me(account.session.accessToken)).body?.privacy).toEqual({ discoverable: true, emailVisibility: "nobody" });
  // The box shows what the service answered, so it turns off only once the
  // change is saved: click, then wait for the service and the box.
  const alerts = page.getByTestId("alerts-section").getByRole("checkbox");
  await page.getByTestId("alerts-section").locator("label", { has: page.getByRole("checkbox") }).click();
  await expect.poll(async () => (await me(account.session.accessToken)).body?.signInAlerts).toBe(false);
  await expect(alerts).not.toBeChecked();
});

test("passkeys are renamed and removed while the feature is on", async ({ page }) => {
  const account = await control.account();
  await control.post("passkeys", { accountId: account.accountId, names: ["Laptop", "Phone"] });
  try {
    await openInShell(page, { session: heldSession(account) });
    await page.goto("/#/settings");
    const keys = page.getByTestId("passkeys-section");
    await expect(keys.getByTestId("passkey")).toHaveCount(2);
    const laptop = keys.getByTestId("passkey").first();
    await expect(laptop).toContainText("Laptop");
    await laptop.getByRole("button", { name: "Rename" }).click();
    await laptop.getByLabel("Passkey name").fill("Work laptop");
    await laptop.getByRole("button", { name: "Save" }).click();
    await expect(keys.getByTestId("passkey").first()).toContainText("Work laptop");
    await keys.getByTestId("passkey").filter({ hasText: "Phone" }).getByRole("button", { name: "Remove" }).click();
    await expect(keys.getByTestId("passkey")).toHaveCount(1);
  } finally {
    await control.post("passkeys", { accountId: account.accountId, feature: false });
  }
});

test("the e-mailed links: forgot password, undoing an e-mail change once, a sign-in alert without a token", async ({ page }) => {
  const account = await control.account();
  await openInShell(page);
  await page.goto("/#/forgot-password");
  await page.getByLabel("E-mail").fill("nope");
  await page.getByRole("button", { name: "Send reset link" }).click();
  await expect(page.locator("#field-email")).toHaveAttribute("aria-invalid", "true");
  await page.getByLabel("E-mail").fill(account.email);
  await page.getByRole("button", { name: "Send reset link" }).click();
  await expect(page.getByTestId("forgot-sent")).toContainText(account.email);

  const api = (path: string, body: unknown) =>
    fetch(`${kService}${path}`, { method: "POST", headers: { Authorization: `Bearer ${account.session.accessToken}`, "Content-Type": "application/json" }, body: JSON.stringify(body) });
  await api("/v1/me/email/change", { email: `elsewhere-${account.accountId}@example.test` });
  await api("/v1/me/email/change/confirm", { code: kCode });
  const { token } = await control.post<{ token: string }>("email-undo", { accountId: account.accountId });
  await page.goto(`/#/undo-email-change#token=${token}`);
  await expect(page.getByText("Your previous address is back")).toBeVisible();
  await expect.poll(() => page.evaluate(() => location.hash)).toBe("#/undo-email-change");
  expect((await me(account.session.accessToken)).status).toBe(401);
  await page.reload();
  await expect(page.getByRole("alert")).toHaveText("This link has no token. Open it again from the e-mail.");

  await page.goto("/#/sign-in-alert#token=alert_unknown");
  await expect(page.getByRole("alert")).toBeVisible();
  await expect(page.getByRole("link", { name: "Forgot your password?" })).toBeVisible();
});

test("settings: each section's heading stands clear of what ends the section above it", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "en" });
  await page.goto("/#/settings");
  await expect(page.getByRole("heading", { name: "Privacy" })).toBeVisible();
  const gaps = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("[data-screen=settings] section > h2")].map((h) => {
      // The nearest drawn element before the heading that does not hold it.
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
      walker.currentNode = h;
      for (let n = walker.previousNode() as HTMLElement | null; n; n = walker.previousNode() as HTMLElement | null) {
        const r = n.getBoundingClientRect();
        if (n.contains(h) || r.height === 0 || n.closest("[hidden], [aria-hidden=true]")) continue;
        return [h.textContent, Math.round(h.getBoundingClientRect().top - r.bottom)] as const;
      }
      return [h.textContent, Infinity] as const;
    }),
  );
  expect(gaps.length).toBeGreaterThan(5);
  expect(gaps.filter(([, gap]) => gap < 12)).toEqual([]);
});

test("billing's section headings stand clear of the buttons above them", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "en", "drive.organization": account.organizationId });
  await page.goto("/#/billing");
  for (const [above, heading] of [["Change plan", "Subscription"], ["Payment details", "Invoices"]] as const) {
    const button = (await page.getByRole("button", { name: above }).boundingBox())!;
    const title = (await page.getByRole("heading", { name: heading }).boundingBox())!;
    expect(title.y - (button.y + button.height), `${above} to ${heading}`).toBeGreaterThanOrEqual(12);
  }
});

test("billing previews a plan change, applies it, lists its invoice, and cancels and resumes", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "en", "drive.organization": account.organizationId });
  await page.goto("/#/billing");
  const sub = page.getByTestId("subscription");
  await sub.getByLabel("Seats").fill("0");
  await sub.getByRole("button", { name: "Show the price" }).click();
  await expect(sub.getByText("Type a whole number of seats from 1 to 300.")).toBeVisible();
  await expect(sub.getByRole("textbox", { name: "Seats" })).toHaveAttribute("aria-invalid", "true");
  await sub.getByRole("button", { name: /Plan$/ }).click();
  await page.getByRole("option", { name: "Business" }).click();
  await sub.getByLabel("Seats").fill("12");
  await sub.getByRole("button", { name: "Show the price" }).click();
  await expect(sub.getByTestId("subscription-preview")).toContainText("Then each period: $180.00");
  await sub.getByRole("button", { name: "Apply the change" }).click();
  await expect(page.getByTestId("invoice")).toHaveCount(1);
  await expect(sub).toContainText("Each period: $180.00");

  const download = page.waitForEvent("download");
  await page.getByTestId("invoice").getByRole("button", { name: "PDF" }).click();
  expect((await download).suggestedFilename()).toBe("INV-1001.pdf");

  await sub.getByRole("button", { name: "Cancel the subscription" }).click();
  await expect(sub.getByText("The subscription ends at the end of this period.")).toBeVisible();
  await sub.getByRole("button", { name: "Keep the subscription" }).click();
  await expect(sub.getByText("The subscription ends at the end of this period.")).toHaveCount(0);

  await sub.getByRole("button", { name: "Payment details" }).click();
  await expect.poll(async () => (await shellCalls(page)).some((c) => JSON.stringify(c.args).includes("/billing-portal/"))).toBe(true);
});

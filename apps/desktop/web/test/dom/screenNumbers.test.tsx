// Counts and numbers on the account screens read in the page's language:
// the language's plural form, and its own digits throughout one line.
import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BillingScreen } from "../../src/account/BillingScreen";
import { switchLanguage } from "../../src/i18n/i18n";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

async function accountWithSeats(seats: number) {
  const account = await service.control.account();
  const answer = await fetch(`${service.address}/v1/organizations/${account.organizationId}/subscription`, {
    method: "PATCH", headers: { authorization: `Bearer ${account.session.accessToken}`, "content-type": "application/json" },
    body: JSON.stringify({ planId: "team", seats }),
  });
  expect(answer.status).toBe(200);
  return account;
}

describe("the billing screen's seats", () => {
  it.each([
    ["en", 1, "1 of 1 seat"],
    ["en", 12, "1 of 12 seats"],
    ["ar", 1, "١ من مقعد واحد"],
    ["ar", 2, "١ من مقعدين"],
    ["ar", 10, "١ من ١٠ مقاعد"],
    ["ar", 11, "١ من ١١ مقعدًا"],
    ["ar", 100, "١ من ١٠٠ مقعد"],
  ] as const)("%s with %i seats read %s", async (lang, seats, text) => {
    const account = await accountWithSeats(seats);
    const view = await renderWithService(<BillingScreen />, service.address, account.session.accessToken);
    if (lang === "ar") expect(await switchLanguage(view.i18n, "ar")).toBe(true);
    expect(await screen.findByText(text, {}, { timeout: 30_000 })).toBeTruthy();
  });
});

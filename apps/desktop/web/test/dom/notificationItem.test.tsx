import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { NotificationItem } from "../../src/notifications/Item";
import { renderPage } from "./render";

describe("a notification in a list", () => {
  it("names its title, detail, time and organization as separate words", async () => {
    const record = {
      id: "n1", event: "audit_alert", organizationId: "o2", createdAt: new Date().toISOString(), read: false,
      data: { organization: "Acme", rule: "failed_sign_ins", count: 3, windowMinutes: 10 },
    };
    await renderPage(<ul><NotificationItem record={record} organizationId="o1" organizationName={() => "Beta"} /></ul>, {});
    const name = screen.getByRole("button").textContent!.replace(/[\u2066-\u2069●]/g, "");
    expect(name).toBe("Security alert in Acme 3 failed sign-ins in 10 minutes now From Beta");
  });
});

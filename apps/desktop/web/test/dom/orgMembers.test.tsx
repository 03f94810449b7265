import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { OrganizationScreen } from "../../src/org/OrganizationScreen";
import { MemberScreen } from "../../src/org/admin/MemberScreen";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

async function ownerWithMembers() {
  const owner = await service.control.account({ name: "Odette Owner", members: [{ name: "Bo Member", role: "member" }, { name: "Cy Member", role: "member" }] });
  window.localStorage.setItem("drive.organization", owner.organizationId);
  return owner;
}

describe("the organization screen's member rows", () => {
  // Each action names its member; the role and limit fields are labelled
  // inside a group named by the member.
  it("name every control, and each one apart from the same control of another member", async () => {
    const owner = await ownerWithMembers();
    renderWithService(<OrganizationScreen />, service.address, owner.session.accessToken);
    const section = await screen.findByRole("region", { name: "Members" }, { timeout: 30_000 });
    for (const m of owner.members) {
      const row = await within(section).findByRole("group", { name: m.name }, { timeout: 30_000 });
      for (const name of [`Suspend ${m.name}`, `Remove ${m.name}`, `Save limit of ${m.name}`, `No limit for ${m.name}`]) within(row).getByRole("button", { name });
      within(row).getByRole("textbox", { name: "Storage limit (GB)" });
      within(row).getByRole("button", { name: /Role/ });
    }
    expect(within(section).getAllByRole("button", { name: /^Suspend/ })).toHaveLength(3);
  });
});

describe("the member page's wipe dialog", () => {
  it("says the wipe reaches the member's data in every organization, naming the member isolated", async () => {
    const owner = await ownerWithMembers();
    renderWithService(<MemberScreen userId={owner.accountId} />, service.address, owner.session.accessToken);
    await screen.findByRole("heading", { name: /Odette Owner/ }, { timeout: 30_000 });
    const row = await screen.findByTestId("member-device-Other computer", {}, { timeout: 30_000 });
    fireEvent.click(within(row).getByRole("button", { name: "Wipe Other computer" }));
    const sentence = await screen.findByTestId("wipe-owner");
    expect(sentence.textContent).toBe("This deletes everything Ulo Drive keeps on the device for \u2068Odette Owner\u2069, in every organization they belong to, not only this one.");
    await waitFor(() => expect(screen.getByText("Changes on that device that have not uploaded yet are lost.")).toBeTruthy());
  });
});

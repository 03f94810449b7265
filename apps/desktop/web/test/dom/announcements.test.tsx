import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Announcements } from "../../src/notifications/Announcements";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

describe("the announcements section", () => {
  // One page, one cache: the owner's section has the service's answer in
  // hand, so the others show nothing only by their role.
  it("shows its form to owners and admins only, never for an unknown or other role", async () => {
    const account = await service.control.account();
    const org = account.organizationId;
    await renderWithService(
      <>
        <Announcements organizationId={org} role="owner" />
        <Announcements organizationId={org} role="admin" />
        <Announcements organizationId={org} role={undefined} />
        <Announcements organizationId={org} role="member" />
        <Announcements organizationId={org} role="billing" />
      </>,
      service.address, account.session.accessToken,
    );
    await screen.findAllByLabelText("Title", {}, { timeout: 30_000 });
    expect(screen.getAllByTestId("announcements")).toHaveLength(2);
    expect(screen.getAllByRole("textbox", { name: "Title" })).toHaveLength(2);
  });
});

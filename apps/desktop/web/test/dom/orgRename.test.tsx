import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AdminSections } from "../../src/org/admin/AdminSections";
import type { Organization } from "../../src/routes/organization";
import { renderPage } from "./render";

afterEach(cleanup);

const org = { id: "o1", name: "Acme", kind: "company", role: "admin" } as unknown as Organization;

describe("renaming a group", () => {
  it("sends nothing for the same name, and the trimmed new name otherwise", async () => {
    let name = "Design";
    const { sent } = await renderPage(<AdminSections org={org} role="admin" />, {
      "GET /v1/organizations/o1/groups": () => ({ status: 200, body: { items: [{ id: "g1", name, members: [] }] } }),
      "PATCH /v1/organizations/o1/groups/g1": (body) => {
        name = (body as { name: string }).name;
        return { status: 200, body: { id: "g1", name, members: [] } };
      },
    });
    const group = await screen.findByTestId("group-Design");
    fireEvent.click(within(group).getByRole("button", { name: "Rename Design" }));
    fireEvent.change(within(group).getByLabelText("New name for Design"), { target: { value: " Design " } });
    fireEvent.click(within(group).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(group).getByRole("button", { name: "Rename Design" })).toBeTruthy());
    expect(sent.filter((r) => r.method === "PATCH")).toEqual([]);

    fireEvent.click(within(group).getByRole("button", { name: "Rename Design" }));
    fireEvent.change(within(group).getByLabelText("New name for Design"), { target: { value: "x".repeat(101) } });
    fireEvent.click(within(group).getByRole("button", { name: "Save" }));
    expect(within(group).getByRole("alert").textContent).toBe("A name has at most 100 characters.");
    fireEvent.change(within(group).getByLabelText("New name for Design"), { target: { value: "  Brand " } });
    fireEvent.click(within(group).getByRole("button", { name: "Save" }));
    await screen.findByTestId("group-Brand");
    expect(sent.filter((r) => r.method === "PATCH")).toEqual([{ method: "PATCH", path: "/v1/organizations/o1/groups/g1", body: { name: "Brand" } }]);
  });
});

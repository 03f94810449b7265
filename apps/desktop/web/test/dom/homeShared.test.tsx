import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { SharedCard } from "../../src/files/HomeCards";
import type { TestAccount } from "../service";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

async function call<T>(account: TestAccount, method: string, path: string, body: unknown): Promise<T> {
  const response = await fetch(`${service.address}${path}`, {
    method, headers: { Authorization: `Bearer ${account.session.accessToken}`, "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as T;
}

// `owner` makes an item in their personal drive and shares it with `guest`.
async function share(owner: TestAccount, guest: TestAccount, name: string, kind: "folder" | "file") {
  const node = kind === "folder"
    ? await call<{ id: string }>(owner, "POST", `/v1/namespaces/${owner.personalId}/folders`, { id: crypto.randomUUID(), parentId: owner.personalId, name })
    : await service.control.post<{ id: string }>("files", { namespaceId: owner.personalId, deviceId: owner.otherDeviceId, name, content: name });
  await call(owner, "POST", `/v1/namespaces/${owner.personalId}/nodes/${node.id}/people`, { userIds: [guest.accountId], role: "viewer", notify: false });
  return node.id;
}

describe("the home screen's shared with me card", () => {
  it("lists the first eight items shared with the user, from any organization, and opens each from its shared root", async () => {
    const owner = await service.control.account({ name: "Olive Owner" });
    const elsewhere = await service.control.account({ name: "Ezra Elsewhere" });
    const guest = await service.control.account({ name: "Bea Guest" });
    for (const org of [owner, elsewhere]) await service.control.post("people", { organizationId: org.organizationId, accountId: guest.accountId });
    await share(elsewhere, guest, "Other organization", "folder");
    const plans = await share(owner, guest, "Plans", "folder");
    const notes = await share(owner, guest, "notes.txt", "file");
    for (let i = 3; i <= 9; i++) await share(owner, guest, `item ${i}`, "folder");

    const { navigated } = await renderWithService(<SharedCard />, service.address, guest.session.accessToken);
    const card = screen.getByTestId("home-shared");
    await waitFor(() => expect(within(card).queryAllByRole("listitem")).toHaveLength(8), { timeout: 30_000 });
    const names = within(card).getAllByRole("listitem").map((li) => li.querySelector(".item-name")?.textContent);
    expect(names).toEqual(["Other organization", "Plans", "notes.txt", "item 3", "item 4", "item 5", "item 6", "item 7"]);
    expect(within(card).getAllByRole("listitem")[1]!.textContent).toContain("From \u2068Olive Owner\u2069");

    fireEvent.click(within(card).getByRole("link", { name: "Plans" }));
    fireEvent.click(within(card).getByRole("link", { name: "notes.txt" }));
    fireEvent.click(within(card).getByRole("link", { name: "Shared with me" }));
    expect(navigated).toEqual([
      { name: "sharedItem", namespaceId: owner.personalId, rootId: plans },
      { name: "sharedItem", namespaceId: owner.personalId, rootId: notes, preview: true },
      { name: "shared" },
    ]);
  });

  it("says when nothing is shared, and when the list cannot be read", async () => {
    const guest = await service.control.account();
    await renderWithService(<SharedCard />, service.address, guest.session.accessToken);
    expect(await screen.findByText("Nothing is shared with you yet.", {}, { timeout: 30_000 })).toBeTruthy();
    cleanup();

    // The page's queries retry once.
    await service.control.fault({ path: "/v1/shared-with-me", accountId: guest.accountId, status: 500, body: { code: "internal" }, times: 2 });
    await renderWithService(<SharedCard />, service.address, guest.session.accessToken);
    expect((await screen.findByRole("alert", {}, { timeout: 30_000 })).textContent).toBe("Something went wrong");
  });
});

import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { BulkShareDialog } from "../../src/sharing/BulkShareDialog";
import { switchLanguage } from "../../src/i18n/i18n";
import { renderPage } from "./render";

const items = Array.from({ length: 101 }, (_, i) => ({ id: `node-${i}`, namespaceId: i < 100 ? "ns-a" : "ns-b", name: `item ${i}` }));

describe("the bulk share dialog", () => {
  afterEach(cleanup);

  it("shares per drive in chunks of 100 and sums the answers by reason", async () => {
    const { sent } = await renderPage(<BulkShareDialog organizationId="org-1" items={items} onClose={() => undefined} />, {
      "GET /v1/organizations/org-1/people": { status: 200, body: { items: [{ id: "user-b", name: "Bea Guest" }] } },
      "POST /v1/organizations/org-1/bulk/share": (body) => {
        const chunk = (body as { items: Array<{ nodeId: string }> }).items;
        return { status: 200, body: { results: chunk.map((item, i) => (
          item.nodeId === "node-100" ? { status: "failed", reason: "too_many_people" } : i === 0 ? { status: "unchanged" } : i === 1 ? { status: "failed" } : { status: "done" }
        )) } };
      },
    });
    const share = screen.getByRole("button", { name: "Share" }) as HTMLButtonElement;
    expect(share.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Search people"), { target: { value: "bea" } });
    fireEvent.click(await screen.findByRole("button", { name: "Bea Guest" }));
    fireEvent.click(screen.getByRole("button", { name: /Role/ }));
    fireEvent.click(await screen.findByRole("option", { name: "Editor" }));
    fireEvent.click(share);
    await waitFor(() => expect(screen.getByTestId("bulk-share-outcome").textContent).toBe(
      "Shared: 98 done, 1 already shared. 2 failed: too many people (1), something went wrong (1)",
    ));
    const calls = sent.filter((s) => s.path.endsWith("/bulk/share")).map((s) => s.body as { items: Array<{ namespaceId: string }>; userIds: string[]; role: string });
    expect(calls.map((c) => [c.items.length, c.items[0]!.namespaceId, c.userIds, c.role])).toEqual([
      [100, "ns-a", ["user-b"], "editor"],
      [1, "ns-b", ["user-b"], "editor"],
    ]);
  });

  // The title counts the items in the language's plural form and digits.
  it.each([
    ["en", 1, "Share 1 item"],
    ["en", 2, "Share 2 items"],
    ["ar", 1, "مشاركة عنصر واحد"],
    ["ar", 2, "مشاركة عنصرين"],
    ["ar", 3, "مشاركة ٣ عناصر"],
    ["ar", 11, "مشاركة ١١ عنصرًا"],
    ["ar", 100, "مشاركة ١٠٠ عنصر"],
  ] as const)("in %s, %i items are titled %s", async (lang, count, title) => {
    const { i18n } = await renderPage(<BulkShareDialog organizationId="org-1" items={items.slice(0, count)} onClose={() => undefined} />, {
      "GET /v1/organizations/org-1/people": { status: 200, body: { items: [] } },
    });
    if (lang === "ar") await act(async () => void (await switchLanguage(i18n, "ar")));
    expect((await screen.findByRole("heading", { level: 2 })).textContent).toBe(title);
  });
});

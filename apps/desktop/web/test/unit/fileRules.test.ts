import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  addTagFilter, autoDeleteChoices, breadcrumb, bulkChunks, bulkSummary, itemOrder, listAll, mergePage, runBulk, searchWindow, thumbnailDelay,
  type Item,
} from "../../src/files/rules";
import { acceptedActionUrl, convertsEncoding, editorErrorKind, frameName, messageEffect, parseMessage } from "../../src/files/editors/rules";

describe("folder listings", () => {
  it("follows page tokens for at most 10 pages: 10,001 items list 10,000", async () => {
    const all = Array.from({ length: 10_001 }, (_, i) => i);
    const tokens: Array<string | undefined> = [];
    const items = await listAll(async (token) => {
      tokens.push(token);
      const at = token ? Number(token) : 0;
      const next = at + 1000;
      return { items: all.slice(at, next), nextPageToken: next < all.length ? String(next) : null };
    });
    expect(items).toHaveLength(10_000);
    expect(tokens).toHaveLength(10);
  });

  it("merging pages one by one gives the order of one whole sort, folders first", () => {
    const order = itemOrder(new Intl.Collator("en"));
    const item = fc.record({ name: fc.string({ maxLength: 4 }), kind: fc.constantFrom("file" as const, "folder" as const) });
    fc.assert(
      fc.property(fc.array(fc.array(item, { maxLength: 12 }), { maxLength: 7 }), (raw) => {
        let n = 0;
        const pages = raw.map((p) => p.map((i) => ({ ...i, id: String(n++), version: 1 }) as Item));
        // Ties keep the earlier page's item first, as one stable sort does.
        const whole = pages.flat().sort(order).map((i) => i.id);
        const merged = pages.reduce<Item[]>((list, page) => mergePage(list, page, order), []);
        expect(merged.map((i) => i.id)).toEqual(whole);
      }),
    );
  });

  it("merges a page of 1,000 into 9,000 with a binary search per item, comparing within one place only", () => {
    let compared = 0;
    const order = (a: number, b: number) => (compared++, a - b);
    const list = Array.from({ length: 9000 }, (_, i) => 10 * i);
    // Shuffled, two of them in one place, one after the whole list.
    const page = Array.from({ length: 998 }, (_, i) => 90 * ((i * 7) % 998) + 5).concat([6, 90_000]);
    const merged = mergePage(list, page, order);
    expect(merged).toEqual([...list, ...page].sort((a, b) => a - b));
    expect(compared).toBeLessThanOrEqual(1000 * Math.ceil(Math.log2(9001)) + 2);
  });

  it("shows the 32 nearest ancestors of a folder 40 levels deep", async () => {
    const node = (depth: number) => ({ id: `n${depth}`, parentId: depth === 1 ? "root" : `n${depth - 1}` });
    let fetched = 0;
    const chain = await breadcrumb(node(40), "root", async (id) => {
      fetched++;
      return node(Number(id.slice(1)));
    });
    expect(chain).toHaveLength(32);
    expect(chain[0]!.id).toBe("n9");
    expect(chain[31]!.id).toBe("n40");
    expect(fetched).toBe(31);
  });

  it("stops the breadcrumb at the drive root", async () => {
    const chain = await breadcrumb({ id: "b", parentId: "a" }, "root", async () => ({ id: "a", parentId: "root" }));
    expect(chain.map((n) => n.id)).toEqual(["a", "b"]);
  });

  it("refuses a sixth tag in the filter", () => {
    let chosen: string[] = [];
    for (const t of ["a", "b", "c", "d", "e"]) chosen = addTagFilter(chosen, t)!;
    expect(addTagFilter(chosen, "f")).toBeNull();
    expect(addTagFilter(chosen, "a")).toEqual(chosen);
  });

  it("refetches pending thumbnails after 5, 15 and 45 s, then never", () => {
    expect([0, 1, 2, 3].map(thumbnailDelay)).toEqual([5_000, 15_000, 45_000, null]);
  });
});

describe("bulk calls", () => {
  it("sums entries and counts failures by reason in their fixed order", () => {
    const summary = bulkSummary([
      { status: "done" }, { status: "unchanged" }, { status: "failed", reason: "name_taken" }, { status: "failed", reason: "not_found" },
      { status: "failed" }, { status: "failed", reason: "odd" }, { status: "failed", reason: "not_found" },
    ]);
    expect(summary).toEqual({ total: 7, done: 1, unchanged: 1, failed: 5, reasons: [["not_found", 2], ["name_taken", 1], ["error", 2]] });
  });

  it("sends chunks of 100 per drive without duplicates, one after another", async () => {
    const items = [
      ...Array.from({ length: 250 }, (_, i) => ({ id: `a${i}`, namespaceId: "A" })),
      { id: "a0", namespaceId: "A" },
      { id: "b0", namespaceId: "B" },
    ];
    expect(bulkChunks(items).map((c) => [c.namespaceId, c.items.length])).toEqual([["A", 100], ["A", 100], ["A", 50], ["B", 1]]);
    let running = 0;
    const summary = await runBulk(items, async (chunk) => {
      expect(running++).toBe(0);
      await Promise.resolve();
      running--;
      if (chunk.namespaceId === "B") throw new Error("down");
      return chunk.items.map(() => ({ status: "done" }));
    });
    expect(summary).toMatchObject({ total: 251, done: 250, failed: 1, reasons: [["error", 1]] });
  });
});

describe("search windows and trash periods", () => {
  it("covers the whole day of a one-day custom window", () => {
    const w = searchWindow("custom", new Date(2024, 5, 1), "2024-03-01", "2024-03-01");
    expect(w.after).toEqual(new Date(2024, 2, 1));
    expect(w.before).toEqual(new Date(2024, 2, 2));
  });

  it("starts week and month windows 6 and 29 days back at midnight", () => {
    const now = new Date(2024, 2, 10, 15, 30);
    expect(searchWindow("today", now).after).toEqual(new Date(2024, 2, 10));
    expect(searchWindow("week", now).after).toEqual(new Date(2024, 2, 4));
    expect(searchWindow("month", now).after).toEqual(new Date(2024, 1, 10));
    expect(searchWindow("any", now)).toEqual({});
  });

  it("disables periods not shorter than a 14-day retention", () => {
    expect(autoDeleteChoices(14)).toEqual([
      { days: 7, disabled: false }, { days: 14, disabled: true }, { days: 30, disabled: true }, { days: null, disabled: false },
    ]);
    expect(autoDeleteChoices(-1).every((c) => !c.disabled)).toBe(true);
  });
});

describe("office editor rules", () => {
  const origin = "http://127.0.0.1:17802";
  it.each([
    ["http://127.0.0.1:17802/editor?x=1", true],
    ["http://127.0.0.1:17803/editor", false],
    ["https://127.0.0.1:17802/editor", false],
    ["javascript:alert(1)//http://127.0.0.1:17802", false],
    ["not a url", false],
    [42, false],
  ])("accepts %s: %s", (url, accepted) => {
    expect(acceptedActionUrl(url, origin) !== null).toBe(accepted);
  });

  it.each([
    [400, "editor_unavailable", "unavailable"],
    [400, "editor_unsupported_type", "unsupported"],
    [413, "editor_too_large", "tooLarge"],
    [403, "plan_upgrade_required", "planRequired"],
    [402, "other", "planRequired"],
    [404, undefined, "forbidden"],
    [503, undefined, "unavailable"],
    [500, undefined, "generic"],
  ])("status %s code %s is %s", (status, code, kind) => {
    expect(editorErrorKind(status, code)).toBe(kind);
  });

  it("keeps the node id's hyphens in the frame name and drops other marks", () => {
    expect(frameName("ab-12_c.d/é")).toBe("drive-office-editor-ab-12cd");
  });

  it("reads host-page messages as JSON text or objects", () => {
    expect(messageEffect(parseMessage('{"MessageId":"App_LoadingStatus","Values":{"Status":"Frame_Ready"}}')!)).toBe("readyAndAnswer");
    expect(messageEffect(parseMessage({ MessageId: "App_LoadingStatus", Values: { Status: "Document_Loaded" } })!)).toBe("ready");
    expect(messageEffect(parseMessage({ MessageId: "UI_Close" })!)).toBe("close");
    expect(parseMessage({ MessageId: "" })).toBeNull();
    expect(parseMessage("not json")).toBeNull();
    expect(parseMessage(null)).toBeNull();
  });

  it("warns about re-encoding only for encodings other than UTF-8 and ASCII", () => {
    expect([convertsEncoding("UTF-8"), convertsEncoding("us-ascii"), convertsEncoding(null), convertsEncoding("windows-1256")]).toEqual([false, false, false, true]);
  });
});

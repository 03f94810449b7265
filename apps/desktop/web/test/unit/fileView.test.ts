import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { kDefaultFilePreferences, readFilePreferences } from "../../src/files/filePreferences";
import { itemOrder, mergePage, type Item, type SortKey, type SortOrder } from "../../src/files/rules";

describe("file view preferences", () => {
  const cases: Array<[string, unknown, object]> = [
    ["none held: grid, by name, ascending", undefined, kDefaultFilePreferences],
    ["not a record", "list", kDefaultFilePreferences],
    ["all held", { view: "list", sort: "size", order: "desc" }, { view: "list", sort: "size", order: "desc" }],
    ["unknown values take the default, each alone", { view: "cards", sort: "modified", order: 1 }, { view: "grid", sort: "modified", order: "asc" }],
    ["missing members take the default", { order: "desc" }, { view: "grid", sort: "name", order: "desc" }],
  ];
  it.each(cases)("%s", (_, held, expected) => {
    expect(readFilePreferences(held)).toEqual(expected);
  });
});

describe("the order of a listing", () => {
  const item = (name: string, kind: Item["kind"], size: number, updatedAt: string): Item =>
    ({ id: name, name, kind, version: 1, updatedAt, ...(kind === "file" ? { revision: { id: "r", size } } : {}) });
  const items = [
    item("b.txt", "file", 10, "2024-03-02T00:00:00Z"),
    item("Docs", "folder", 0, "2024-03-05T00:00:00Z"),
    item("a.txt", "file", 30, "2024-03-01T00:00:00Z"),
    item("c.txt", "file", 10, "2024-03-03T00:00:00Z"),
    item("archive", "folder", 0, "2024-03-04T00:00:00Z"),
  ];
  const cases: Array<[SortKey, SortOrder, string[]]> = [
    ["name", "asc", ["archive", "Docs", "a.txt", "b.txt", "c.txt"]],
    ["name", "desc", ["Docs", "archive", "c.txt", "b.txt", "a.txt"]],
    ["modified", "asc", ["archive", "Docs", "a.txt", "b.txt", "c.txt"]],
    ["modified", "desc", ["Docs", "archive", "c.txt", "b.txt", "a.txt"]],
    // Equal sizes fall back to the name, in the same direction.
    ["size", "asc", ["archive", "Docs", "b.txt", "c.txt", "a.txt"]],
    ["size", "desc", ["Docs", "archive", "a.txt", "c.txt", "b.txt"]],
  ];
  it.each(cases)("by %s, %s: folders first", (sort, order, names) => {
    expect([...items].sort(itemOrder(new Intl.Collator("en"), sort, order)).map((i) => i.name)).toEqual(names);
  });

  it("merging pages one by one gives the order of one whole sort, in every order", () => {
    const raw = fc.record({
      name: fc.string({ maxLength: 3 }), kind: fc.constantFrom("file" as const, "folder" as const),
      size: fc.integer({ min: 0, max: 3 }), day: fc.integer({ min: 1, max: 3 }),
    });
    const sorts = fc.constantFrom<SortKey>("name", "modified", "size");
    const orders = fc.constantFrom<SortOrder>("asc", "desc");
    fc.assert(
      fc.property(fc.array(fc.array(raw, { maxLength: 10 }), { maxLength: 6 }), sorts, orders, (pages, sort, order) => {
        const compare = itemOrder(new Intl.Collator("en"), sort, order);
        let n = 0;
        const made = pages.map((p) => p.map((r) => ({ ...item(r.name, r.kind, r.size, `2024-03-0${r.day}T00:00:00Z`), id: String(n++) })));
        const whole = made.flat().sort(compare).map((i) => i.id);
        expect(made.reduce<Item[]>((list, page) => mergePage(list, page, compare), []).map((i) => i.id)).toEqual(whole);
      }),
    );
  });
});

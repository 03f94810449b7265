import { describe, expect, it } from "vitest";
import { defaultEntry, paletteEntries, roleMayUpload, type SavedSearch } from "../../src/palette/entries";
import { labelMatches, moveHighlight } from "../../src/palette/match";

describe("palette matching", () => {
  it.each([
    ["أرشيف", "ارشيف", true],
    ["إعدادات", "اعدادات", true],
    ["آخر الملفات", "اخر", true],
    ["مستوى", "مستوي", true],
    ["مكتبة", "مكتبه", true],
    ["الملفّات", "الملفات", true],
    ["الملفات", "الْمِلَفَّات", true],
    ["Café notes", "cafe", true],
    ["Team drives", "drives team", true],
    ["Team drives", "team trash", false],
    ["Anything", "", true],
    ["Anything", "   ", true],
    ["Settings", "SETT", true],
  ])("%s against %s", (label, query, match) => expect(labelMatches(label, query)).toBe(match));
});

describe("palette highlight", () => {
  it.each([
    [0, 5, "ArrowUp", 4],
    [4, 5, "ArrowDown", 0],
    [2, 5, "ArrowDown", 3],
    [0, 0, "ArrowDown", 0],
  ] as const)("from %i of %i with %s goes to %i", (from, count, key, to) => expect(moveHighlight(from, count, key)).toBe(to));
});

describe("palette default entry", () => {
  const t = (key: string, values?: Record<string, unknown>) => (values?.query ? `Search for ${String(values.query)}` : ({ "nav.trash": "Trash", "nav.teamDrives": "Team drives", "app.toggleTheme": "Switch theme" } as Record<string, string>)[key] ?? key);
  const files = [{ id: "f1", name: "trash notes.txt", kind: "file" as const }];
  it.each([
    ["trash", "page:trash"],
    ["theme", "action:toggleTheme"],
    ["drives team", "page:teamDrives"],
    ["budget", "search"],
    // Without a query nothing is named: the first entry (a recent file).
    ["", "file:f1"],
  ])("for %j is %s", (query, id) => {
    const entries = paletteEntries(query, t, false, { files, drive: { id: "d", rootId: "r" }, suggestions: query ? [{ query: "trash can" }] : [] });
    expect(entries[defaultEntry(entries, query)]?.id).toBe(id);
  });
});

describe("palette entries", () => {
  const translate = (key: string, values?: Record<string, unknown>) => (values?.query ? `${key}:${String(values.query)}` : key);
  const drive = { id: "d1", rootId: "root" };
  const record = (id: string, name: string, pinned = false): SavedSearch => ({ id, name, pinned, scope: "user", namespaceId: "ns", query: {} });
  const saved = [
    record("s3", "b reports", true),
    record("s2", "a invoices"),
    record("s1", "b reports", true),
    record("s4", "a pinned", true),
    ...["c", "d", "e", "f"].map((n) => record(n, `${n} more`, true)),
  ];
  const groups = (entries: ReturnType<typeof paletteEntries>, group: string) => entries.filter((e) => e.group === group).map((e) => e.id);

  it("with an empty query shows the pinned saved searches in order, the recent files, the pages and the actions", () => {
    const files = [
      { id: "f0", name: "Folder", kind: "folder" as const, parentId: "root" },
      ...Array.from({ length: 8 }, (_, i) => ({ id: `f${i + 1}`, name: `File ${i + 1}`, kind: "file" as const, parentId: "root" })),
    ];
    const entries = paletteEntries("", translate, false, { saved, files, drive, canUpload: true });
    expect(groups(entries, "search")).toEqual([]);
    expect(groups(entries, "saved")).toEqual(["saved:s4", "saved:s1", "saved:s3", "saved:c", "saved:d"]);
    expect(groups(entries, "recent")).toEqual(["file:f1", "file:f2", "file:f3", "file:f4", "file:f5", "file:f6"]);
    expect(groups(entries, "files")).toEqual([]);
    expect(groups(entries, "actions")).toEqual(["action:uploadFiles", "action:toggleTheme", "action:switchLanguage"]);
    expect(entries.map((e) => e.group).filter((g, i, all) => all.indexOf(g) === i)).toEqual(["saved", "recent", "pages", "actions"]);
  });

  it("with a query keeps matching saved searches, drops the suggestion equal to the text and opens found items in their folder", () => {
    const entries = paletteEntries("Invoices", translate, false, {
      suggestions: [{ query: "invoices" }, { query: "invoices 2026" }, { tag: { id: "t1", name: "finance" } }],
      saved,
      files: [{ id: "n1", name: "invoices.pdf", kind: "file", parentId: "p1" }, { id: "n2", name: "Invoices", kind: "folder", parentId: "root" }],
      drive,
    });
    expect(groups(entries, "suggestions")).toEqual(["query:invoices 2026", "tag:t1"]);
    expect(entries.find((e) => e.id === "tag:t1")?.run).toEqual({ kind: "route", route: { name: "search", tags: ["t1"] } });
    expect(groups(entries, "saved")).toEqual(["saved:s2"]);
    expect(entries.find((e) => e.id === "file:n1")?.run).toEqual({ kind: "route", route: { name: "files", drive: "d1", nodeId: "p1", select: "n1", preview: "n1" } });
    expect(entries.find((e) => e.id === "file:n2")?.run).toEqual({ kind: "route", route: { name: "files", drive: "d1", select: "n2" } });
    expect(entries[0]?.group).toBe("search");
  });

  it.each([["viewer", false], ["commenter", false], ["editor", true], ["owner", true]])("a %s of the personal drive may upload: %s", (role, may) => {
    expect(roleMayUpload(role)).toBe(may);
    expect(paletteEntries("", translate, false, { canUpload: roleMayUpload(role) }).some((e) => e.id === "action:uploadFiles")).toBe(may);
  });
});

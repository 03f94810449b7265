import { describe, expect, it } from "vitest";
import { helpArticles, kArticleSlugs, type Article } from "../../src/files/help/articles";
import { normalise, searchHelp, words } from "../../src/files/help/search";
import {
  archiveChoice, contentSearchQuery, dayGroup, firstWord, foundTarget, groupByDay, nameSearchQuery, runsContentSearch,
  runsNameSearch, starChoice, withoutFound,
} from "../../src/files/lists";
import type { Item } from "../../src/files/rules";

describe("help search", () => {
  it.each([
    ["أحمد", "احمد"], ["إسلام", "اسلام"], ["آمن", "امن"], ["ٱلله", "الله"],
    ["مدرسة", "مدرسه"], ["مستشفى", "مستشفي"], ["مؤمن", "مومن"], ["سائل", "سايل"],
    ["كـتـاب", "كتاب"], ["٢٠٢٤", "2024"], ["Café", "cafe"], ["ﬁle", "file"], ["مُحَمَّد", "محمد"],
  ])("normalises %s to %s", (text, plain) => {
    expect(normalise(text)).toBe(plain);
  });

  it("splits at punctuation and drops the article from words longer than three letters", () => {
    expect(words("Share, link—people! الملفات الم")).toEqual(["share", "link", "people", "ملفات", "الم"]);
  });

  const fixture: Article[] = [
    { slug: "b-title", title: "Upload files", summary: "s", keywords: [], sections: [] },
    { slug: "a-title", title: "Upload photos", summary: "s", keywords: [], sections: [] },
    { slug: "keyword", title: "Other", summary: "s", keywords: ["upload"], sections: [{ heading: "h", paragraphs: ["first", "you upload here"] }] },
    { slug: "everywhere", title: "Upload", summary: "upload", keywords: ["upload"], sections: [{ heading: "Upload" }] },
    { slug: "none", title: "Nothing", summary: "s", keywords: [], sections: [] },
  ];

  it("scores title 5, keywords 3, summary 2 and sections 1, ties by slug", () => {
    expect(searchHelp(fixture, "UPLOAD").map((h) => [h.slug, h.score])).toEqual([
      ["everywhere", 11], ["a-title", 5], ["b-title", 5], ["keyword", 4],
    ]);
  });

  it("drops an article missing any word and takes the snippet from the first section text holding the first word", () => {
    const hits = searchHelp(fixture, "upload here");
    expect(hits.map((h) => h.slug)).toEqual(["keyword"]);
    expect(hits[0]!.snippet).toBe("you upload here");
    expect(searchHelp(fixture, "photos")[0]!.snippet).toBe("s");
    expect(searchHelp(fixture, " ,. ")).toEqual([]);
  });

  it("finds the built-in articles in both languages however the query is typed", () => {
    for (const lang of ["en", "ar"]) expect(helpArticles(lang).map((a) => a.slug)).toEqual([...kArticleSlugs]);
    expect(searchHelp(helpArticles("ar"), "المشاركه")[0]!.slug).toBe("sharing");
    expect(searchHelp(helpArticles("ar"), "٢fa")[0]!.slug).toBe("security-and-2fa");
    expect(searchHelp(helpArticles("en"), "keyboard")[0]!.slug).toBe("keyboard-shortcuts");
  });
});

describe("search", () => {
  it.each([
    [{ q: "a" }, true, false],
    [{ q: "ab" }, true, true],
    [{ q: "ab", types: ["folder" as const] }, true, false],
    [{ q: "ab", types: ["folder" as const, "pdf" as const] }, true, true],
    [{ types: ["pdf" as const] }, true, false],
    [{ modified: "today" as const }, true, false],
    [{ q: "   " }, false, false],
    [{}, false, false],
  ])("route %j runs the name search %s and the content search %s", (route, byName, byContent) => {
    expect(runsNameSearch({ name: "search", ...route })).toBe(byName);
    expect(runsContentSearch({ name: "search", ...route })).toBe(byContent);
  });

  it("sends relevance unless modified is chosen, archived only when wanted, and the window in local time", () => {
    const now = new Date(2024, 5, 1, 12);
    const q = nameSearchQuery({ name: "search", q: " plan ", modified: "custom", from: "2024-03-01", to: "2024-03-01", archived: true }, now);
    expect(q).toEqual({
      q: "plan", sort: "relevance", limit: 50, archived: "include",
      modifiedAfter: new Date(2024, 2, 1).toISOString(), modifiedBefore: new Date(2024, 2, 2).toISOString(),
    });
    expect(nameSearchQuery({ name: "search", q: "x", sort: "modified" }, now)).toEqual({ q: "x", sort: "modified", limit: 50 });
  });

  it("limits the content search to the drive only when tags or a folder narrow it", () => {
    const now = new Date();
    expect(contentSearchQuery({ name: "search", q: "budget" }, "D", now)).toEqual({ q: "budget" });
    expect(contentSearchQuery({ name: "search", q: "budget", within: "F" }, "D", now)).toEqual({ q: "budget", namespaceId: "D", within: "F" });
  });

  it("leaves out content results already found by name", () => {
    const content = [{ item: { id: "a" } }, { item: { id: "b" } }];
    expect(withoutFound(content, [{ id: "a" }])).toEqual([{ item: { id: "b" } }]);
  });

  const file: Item = { id: "f", parentId: "p", name: "x.txt", kind: "file", version: 1 };
  it.each([
    [{ item: file, namespaceId: "D" }, { name: "files", nodeId: "p", select: "f", preview: "f" }],
    [{ item: file, namespaceId: "T" }, { name: "files", nodeId: "p", select: "f", preview: "f", drive: "T" }],
    [{ item: { ...file, kind: "folder" as const }, namespaceId: "D" }, { name: "files", nodeId: "f" }],
    [{ item: file, namespaceId: "S", sharedRootId: "r" }, { name: "sharedItem", namespaceId: "S", rootId: "r", nodeId: "f", preview: true }],
  ])("opens %j at %j", (found, route) => {
    expect(foundTarget(found, "D")).toEqual(route);
  });
});

describe("recent and the selection bar", () => {
  const now = new Date(2024, 2, 10, 9, 0);
  it.each([
    [new Date(2024, 2, 10, 0, 1), "today"],
    [new Date(2024, 2, 9, 23, 59), "yesterday"],
    [new Date(2024, 2, 4, 12), "thisWeek"],
    [new Date(2024, 2, 3, 12), { date: "2024-03-03" }],
  ])("groups %s as %j in local time", (at, group) => {
    expect(dayGroup(at, now)).toEqual(group);
  });

  it("groups by the account's time zone, not the computer's", () => {
    const at = new Date("2024-03-09T23:30:00Z");
    const later = new Date("2024-03-10T01:00:00Z");
    expect(dayGroup(at, later, "UTC")).toBe("yesterday");
    expect(dayGroup(at, later, "Asia/Riyadh")).toBe("today");
    expect(dayGroup(at, later, "Not/AZone")).toEqual(dayGroup(at, later));
  });

  it("keeps runs of one day together", () => {
    const rows = [new Date(2024, 2, 10, 8), new Date(2024, 2, 10, 7), new Date(2024, 2, 9, 7)];
    expect(groupByDay(rows, (r) => r, now).map((g) => [g.group, g.rows.length])).toEqual([["today", 2], ["yesterday", 1]]);
  });

  it("offers unstar and unarchive only when every selected item has them", () => {
    const a: Item = { id: "a", name: "a", kind: "file", version: 1, favorite: true, archived: true };
    const b: Item = { ...a, id: "b", favorite: false };
    expect([starChoice([a]), starChoice([a, b]), archiveChoice([a, b]), archiveChoice([])]).toEqual(["unstar", "star", "unarchive", "archive"]);
  });

  it("greets by the first word of the display name", () => {
    expect([firstWord("  Ada  Lovelace "), firstWord(undefined), firstWord("ليلى أحمد")]).toEqual(["Ada", "", "ليلى"]);
  });
});

describe("pending thumbnails", () => {
  it("refetch a listing after 5, 15 and 45 s, then never, and start afresh for another listing", async () => {
    const { pendingThumbnails } = await import("../../src/files/listData");
    const pending = () => [{ thumbnailPending: true }];
    expect([1, 2, 3, 4].map((answeredAt) => pendingThumbnails("folder-a", answeredAt, pending))).toEqual([5_000, 15_000, 45_000, false]);
    expect(pendingThumbnails("folder-b", 1, pending)).toBe(5_000);
    expect(pendingThumbnails("folder-c", 1, () => [{ thumbnailPending: false }])).toBe(false);
  });

  it("count each answer once, however often its delay is asked for", async () => {
    const { pendingThumbnails } = await import("../../src/files/listData");
    let read = 0;
    const pending = () => (read++, [{ thumbnailPending: true }]);
    // The query asks again on every render of the same answer.
    expect([1, 1, 1, 2, 2, 3].map((answeredAt) => pendingThumbnails("folder-d", answeredAt, pending))).toEqual([5_000, 5_000, 5_000, 15_000, 15_000, 45_000]);
    expect(read).toBe(3);
  });
});

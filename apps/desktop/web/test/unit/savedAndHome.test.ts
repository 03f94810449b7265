import { describe, expect, it } from "vitest";
import { meterTone, shownUsage, warningBadge } from "../../src/files/storageRules";
import { orderSaved, otherSuggestions, savedQuery, savedRoute, type SavedSearch } from "../../src/files/savedSearchRules";

const saved = (id: string, name: string, pinned = false, query: Record<string, unknown> = {}): SavedSearch =>
  ({ id, name, pinned, scope: "user", namespaceId: "ns-1", query });

describe("saved searches", () => {
  it("orders pinned first, then by name, then by id", () => {
    const list = [saved("3", "b"), saved("2", "a"), saved("9", "z", true), saved("1", "a"), saved("5", "c", true)];
    expect(orderSaved(list).map((s) => s.id)).toEqual(["5", "9", "1", "2", "3"]);
  });

  it("keeps the search route without its drive and runs it in the drive it names", () => {
    const kept = savedQuery({ name: "search", q: "plan", types: ["pdf"], modified: "week", drive: "old", archived: true });
    expect(kept).toEqual({ q: "plan", types: ["pdf"], modified: "week", archived: true });
    expect(savedRoute({ ...saved("1", "n", false, kept), namespaceId: "ns-9" })).toEqual({
      name: "search", q: "plan", types: ["pdf"], modified: "week", archived: true, drive: "ns-9",
    });
  });

  it("runs only what a typed address could carry", () => {
    const odd = saved("1", "n", false, { q: "x", types: ["pdf", "bogus"], modified: "someday", from: "2024-01-01", sort: "size", name: "files", nodeId: "n" });
    expect(savedRoute(odd)).toEqual({ name: "search", q: "x", types: ["pdf"], drive: "ns-1" });
  });

  it.each([
    ["leaves out the typed text and empty entries", [{ query: "plan" }, { query: " plan " }, { query: "" }, { query: "planning" }], "plan", ["planning"]],
    ["keeps all for another text", [{ query: "a" }, { query: "b" }], "x", ["a", "b"]],
  ])("suggestions: %s", (_what, items, typed, shown) => {
    expect(otherSuggestions(items, typed).map((s) => s.query)).toEqual(shown);
  });
});

describe("storage card", () => {
  const member = { scope: "member" as const, used: 1, limit: 10 };
  const org = { scope: "organization" as const, used: 5, limit: -1 };
  it.each([
    ["the member's own limit", member, org, member],
    ["an unlimited member limit", { ...member, limit: -1 }, org, org],
    ["a member answer scoped to the organization", { ...member, scope: "organization" as const }, org, org],
    ["no member answer", undefined, org, org],
  ])("shows the organization's usage unless the member has a limit: %s", (_what, m, o, shown) => {
    expect(shownUsage(m, o)).toBe(shown);
  });

  it.each([
    [0, 100, "normal"], [79, 100, "normal"], [80, 100, "warning"], [89.9, 100, "warning"], [90, 100, "warningDanger"],
    [99, 100, "warningDanger"], [100, 100, "danger"], [150, 100, "danger"], [5, -1, "normal"], [5, 0, "normal"],
  ] as const)("%s of %s fills as %s", (used, limit, tone) => {
    expect(meterTone(used, limit)).toBe(tone);
  });

  it.each([[undefined, null], [0, null], [80, "warning"], [99, "warning"], [100, "danger"]] as const)("warning level %s badge %s", (level, badge) => {
    expect(warningBadge(level)).toBe(badge);
  });
});

import { describe, expect, it } from "vitest";
import { appendDismissed, currentDrive, currentOrganization, keyNames, lostOrganization, parseTeamDrives, recordDrive, statusBanner, type Drive } from "../../src/routes/organization";

const orgs = [{ id: "o1", name: "One" }, { id: "o2", name: "Two" }];
const drives: Drive[] = [
  { id: "p1", organizationId: "o1", kind: "personal" },
  { id: "t1", organizationId: "o1", kind: "team" },
  { id: "t2", organizationId: "o2", kind: "team" },
  { id: "p2", organizationId: "o2", kind: "personal" },
];

describe("current organization and drive", () => {
  it.each([
    ["the stored id", "o2", "o2"],
    ["the first when the stored id is gone", "gone", "o1"],
    ["the first when nothing is stored", null, "o1"],
  ])("is %s", (_l, stored, expected) => {
    expect(currentOrganization(orgs, stored)?.id).toBe(expected);
  });

  it("is none without a list", () => {
    expect(currentOrganization([], "o1")).toBeNull();
    expect(currentOrganization(undefined, "o1")).toBeNull();
  });

  it.each([
    ["the recorded team drive", { o1: "t1" }, "o1", "t1"],
    ["the personal drive with nothing recorded", {}, "o1", "p1"],
    ["the personal drive when the record names another organization's drive", { o1: "t2" }, "o1", "p1"],
    ["the personal drive when the record names a personal drive", { o2: "p1" }, "o2", "p2"],
  ])("the drive is %s", (_l, teams, org, expected) => {
    expect(currentDrive(drives, orgs.find((o) => o.id === org)!, teams)?.id).toBe(expected);
  });

  it("falls back to the first drive without a personal one", () => {
    expect(currentDrive([{ id: "t9", organizationId: "o1", kind: "team" }], orgs[0]!, {})?.id).toBe("t9");
  });

  it("records team drives and deletes the entry for the personal drive", () => {
    const withTeam = recordDrive({}, drives[1]!);
    expect(withTeam).toEqual({ o1: "t1" });
    expect(recordDrive(withTeam, drives[0]!)).toEqual({});
  });

  it.each([["not JSON", "{"], ["an array", "[1]"], ["null", "null"]])("unreadable team drives (%s) read as empty", (_l, text) => {
    expect(parseTeamDrives(text)).toEqual({});
  });

  it("keeps the last 20 or 50 dismissed ids", () => {
    const twenty = Array.from({ length: 20 }, (_, i) => `m${i}`);
    expect(appendDismissed(twenty, "m20", 20)).toEqual([...twenty.slice(1), "m20"]);
    const fifty = Array.from({ length: 50 }, (_, i) => `b${i}`);
    expect(appendDismissed(fifty, "b50", 50)).toHaveLength(50);
  });
});

describe("maintenance and incident banner", () => {
  const at = Date.parse("2026-01-01T00:00:00Z");
  const hours = (h: number) => new Date(at + h * 3600_000).toISOString();
  it.each([
    ["47 hours ahead shows", 47, "info"],
    ["49 hours ahead shows nothing", 49, null],
    ["exactly 48 hours ahead shows", 48, "info"],
  ])("an upcoming maintenance %s", (_l, h, tone) => {
    expect(statusBanner({ maintenances: [{ id: "m", startsAt: hours(h) }] }, at, [])?.tone ?? null).toBe(tone);
  });

  it("a dismissed upcoming maintenance shows nothing", () => {
    expect(statusBanner({ maintenances: [{ id: "m", startsAt: hours(47) }] }, at, ["m"])).toBeNull();
  });

  it("a major incident comes first, then a live maintenance", () => {
    const status = {
      incidents: [{ id: "i-minor", impact: "minor" }, { id: "i", impact: "major", components: ["api"] }],
      maintenances: [{ id: "live", startsAt: hours(-1), endsAt: hours(1) }],
    };
    expect(statusBanner(status, at, [])).toMatchObject({ tone: "danger", id: "i", components: ["api"] });
    expect(statusBanner({ ...status, incidents: [] }, at, [])).toMatchObject({ tone: "warning", id: "live", dismissible: false });
  });
});

describe("organization loss", () => {
  it("is the last seen organization once a fresh list lacks it", () => {
    expect(lostOrganization(orgs, { id: "o1", name: "One" })).toBeNull();
    expect(lostOrganization([orgs[1]!], { id: "o1", name: "One" })).toEqual({ id: "o1", name: "One" });
    expect(lostOrganization([], null)).toBeNull();
  });

  it("drops the queries whose keys name the organization or its drives", () => {
    const ids = new Set(["o1", "p1", "t1"]);
    expect(keyNames(["children", "t1", "folder"], ids)).toBe(true);
    expect(keyNames(["usage", "o1"], ids)).toBe(true);
    expect(keyNames(["children", "t2"], ids)).toBe(false);
    expect(keyNames(["me"], ids)).toBe(false);
  });
});

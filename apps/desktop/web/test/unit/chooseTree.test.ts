import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  ancestors, emptyTree, folderState, leftOutSize, normalForm, recordExclusionPaths, recordListing, syncedSize, toggle, type FolderTree,
} from "../../src/sync/chooseTree";

const R = "root";

// root ─ a ─ a1 ─ a1x
//          │    └ a1y
//          └ a2
//      └ b
function fixture(): FolderTree {
  let t = emptyTree(R);
  t = recordListing(t, R, [f("a", 100), f("b", 10)], 1000);
  t = recordListing(t, "a", [f("a1", 60), f("a2", 40)], 100);
  t = recordListing(t, "a1", [f("a1x", 25), f("a1y", 35)], 60);
  return t;
}
function f(id: string, size: number) {
  return { id, name: id, size, hasFolders: false };
}
const ids = ["a", "b", "a1", "a2", "a1x", "a1y"];
const set = (...xs: string[]) => new Set(xs);

describe("folder tree", () => {
  it("ancestors run from the top down to the parent, without root or folder", () => {
    const t = fixture();
    expect(ancestors(t, "a1x")).toEqual(["a", "a1"]);
    expect(ancestors(t, "a")).toEqual([]);
    expect(ancestors(t, "unknown")).toEqual([]);
  });

  it("a cyclic parent map stops after the step bound", () => {
    const t = emptyTree(R);
    t.parents.set("x", "y");
    t.parents.set("y", "z");
    t.parents.set("z", "y");
    expect(ancestors(t, "x").length).toBe(4096);
    expect(ancestors(t, "y")).toEqual(["z"]);
    expect(folderState(t, set("y"), "x")).toBe("off");
    expect(toggle(t, set("q"), "x")).toEqual(set("x", "q"));
    expect(toggle(t, set("y"), "x").has("y")).toBe(false);
  });

  it("ticking a folder two levels inside an excluded one brings back only the path down", () => {
    const t = fixture();
    expect(toggle(t, set("a", "b"), "a1x")).toEqual(set("b", "a2", "a1y"));
  });

  it("pressing a mixed box excludes the folder and drops the descendant", () => {
    const t = fixture();
    expect(folderState(t, set("a1x"), "a")).toBe("partial");
    expect(toggle(t, set("a1x"), "a")).toEqual(set("a"));
    expect(toggle(t, set("a1x", "a1y"), "a1")).toEqual(set("a1"));
  });

  it("ticking a folder that is itself excluded removes only that id", () => {
    expect(toggle(fixture(), set("a1", "b"), "a1")).toEqual(set("b"));
  });

  it("the top folder never enters a set", () => {
    const t = fixture();
    expect(normalForm(t, set(R, "a"))).toEqual(set("a"));
    expect(toggle(t, set("a"), R)).toEqual(set("a"));
    expect(folderState(t, set("a"), R)).toBe("on");
  });

  it("sizes: left out by the normal form, synced never below 0, null until the root listing", () => {
    const t = fixture();
    expect(leftOutSize(t, set("a", "a1", "zzz"))).toBe(100);
    expect(syncedSize(t, set("a", "b"))).toBe(890);
    expect(syncedSize({ ...t, size: 50 }, set("a"))).toBe(0);
    expect(syncedSize(emptyTree(R), set())).toBeNull();
  });

  it("listings add children once, and a listing without size records 0", () => {
    let t = recordListing(emptyTree(R), R, [f("a", 1)], undefined);
    expect(t.size).toBe(0);
    t = recordListing(t, R, [f("a", 1), f("b", 2)], 3);
    expect(t.children.get(R)).toEqual(["a", "b"]);
    t = recordListing(t, "a", [], undefined);
    expect(t.sizes.get("a")).toBe(0);
  });

  it("exclusion paths give parents without overriding known ones", () => {
    let t = recordListing(emptyTree(R), R, [f("a", 1)], 1);
    t = recordExclusionPaths(t, [{ id: "c", name: null, path: ["a", "b"] }, { id: "a", name: null, path: ["q"] }]);
    expect(ancestors(t, "c")).toEqual(["a", "b"]);
    expect(t.parents.get("a")).toBe(R);
  });
});

describe("folder tree properties", () => {
  const t = fixture();
  const anySet = fc.subarray([R, ...ids]).map((xs) => new Set(xs));
  const anyId = fc.constantFrom(...ids);

  it("the normal form is idempotent", () => {
    fc.assert(fc.property(anySet, (s) => {
      expect(normalForm(t, normalForm(t, s))).toEqual(normalForm(t, s));
    }));
  });

  it("toggling an on or partial folder turns it off", () => {
    fc.assert(fc.property(anySet, anyId, (s0, id) => {
      const s = normalForm(t, s0);
      fc.pre(folderState(t, s, id) !== "off");
      expect(folderState(t, toggle(t, s, id), id)).toBe("off");
    }));
  });

  it("toggling an on folder twice restores the set", () => {
    fc.assert(fc.property(anySet, anyId, (s0, id) => {
      const s = normalForm(t, s0);
      fc.pre(folderState(t, s, id) === "on");
      const once = toggle(t, s, id);
      expect(once.has(id)).toBe(true);
      expect(toggle(t, once, id)).toEqual(s);
    }));
  });

  it("toggling an off folder turns it on and keeps the result in normal form", () => {
    fc.assert(fc.property(anySet, anyId, (s0, id) => {
      const s = normalForm(t, s0);
      fc.pre(folderState(t, s, id) === "off");
      const next = toggle(t, s, id);
      expect(folderState(t, next, id)).toBe("on");
      expect(normalForm(t, next)).toEqual(next);
    }));
  });
});

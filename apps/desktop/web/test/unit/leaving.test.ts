import { beforeEach, describe, expect, it } from "vitest";
import { clearLeaving, markLeaving, takeLeaving } from "../../src/org/leaving";

// The session storage of one window.
function storage(): Storage {
  const items = new Map<string, string>();
  return {
    getItem: (k) => items.get(k) ?? null,
    setItem: (k, v) => void items.set(k, v),
    removeItem: (k) => void items.delete(k),
    clear: () => items.clear(),
    key: (i) => [...items.keys()][i] ?? null,
    get length() {
      return items.size;
    },
  };
}

describe("the mark of an organization being left", () => {
  beforeEach(() => {
    (globalThis as { window?: unknown }).window = { sessionStorage: storage() };
  });

  it("is consumed once, by its own organization only", () => {
    markLeaving("o1");
    markLeaving("o2");
    expect(takeLeaving("o3")).toBe(false);
    expect(takeLeaving("o1")).toBe(true);
    expect(takeLeaving("o1")).toBe(false);
    expect(takeLeaving("o2")).toBe(true);
  });

  it("is dropped when the leave is refused", () => {
    markLeaving("o1");
    clearLeaving("o1");
    expect(takeLeaving("o1")).toBe(false);
  });

  it("reads a damaged or missing storage as no mark", () => {
    window.sessionStorage.setItem("drive.leavingOrganizations", "{not json");
    expect(takeLeaving("o1")).toBe(false);
    markLeaving("o1");
    expect(takeLeaving("o1")).toBe(true);
    (globalThis as { window?: unknown }).window = undefined;
    expect(takeLeaving("o1")).toBe(false);
  });
});

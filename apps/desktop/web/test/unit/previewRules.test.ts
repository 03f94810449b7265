import { describe, expect, it } from "vitest";
import {
  chooseViewer, externalHost, extension, fitScale, keyAction, neighbour, pollDelay, position, reasonOf, reasonOfStatus,
  textFormat, truncation, zoomStep,
} from "../../src/files/preview/rules";

const ready = { status: "ready", previewUrl: "https://gw.example/p?t=1" };

describe("what a file previews as", () => {
  it.each([
    ["Dockerfile", "dockerfile", { format: "code", language: "dockerfile" }],
    ["src/Makefile", "makefile", { format: "code", language: "makefile" }],
    [".bashrc", "", { format: "plain" }],
    ["README", "", { format: "plain" }],
    ["NOTES.MD", "md", { format: "markdown" }],
    ["events.jsonl", "jsonl", { format: "code", language: "json" }],
    ["archive.tar.gz", "gz", { format: "plain" }],
    ["dir.d/file", "", { format: "plain" }],
  ])("%s", (name, ext, format) => {
    expect(extension(name)).toBe(ext);
    expect(textFormat(name)).toEqual(format);
  });

  it.each([
    [{ status: "preparing" }, "x.png", { viewer: "preparing" }],
    [{ status: "failed", reason: "too_large" }, "x.png", { viewer: "unavailable", reason: "tooLarge" }],
    [{ status: "ready" }, "x.png", { viewer: "unavailable", reason: "failed" }],
    [{ ...ready, kind: "image" }, "IMG_1.HEIC", { viewer: "image", jpeg: true }],
    [{ ...ready, kind: "image" }, "a.png", { viewer: "image", jpeg: false }],
    [{ ...ready, kind: "office" }, "a.docx", { viewer: "pdf" }],
    [{ ...ready, kind: "text" }, "README.md", { viewer: "text", format: "markdown" }],
    [{ ...ready, kind: "text" }, "a.js", { viewer: "text", format: "code", language: "javascript" }],
    [{ ...ready, kind: "model" }, "a.glb", { viewer: "unavailable", reason: "unsupported" }],
  ])("chooseViewer %j %s", (preview, name, choice) => {
    expect(chooseViewer(preview, name)).toEqual(choice);
  });

  it("maps reason codes, unknown ones to failed", () => {
    expect(reasonOf("conversion_timeout")).toBe("conversionTimeout");
    expect(reasonOf("not_entitled")).toBe("notEntitled");
    expect(reasonOf("something_new")).toBe("failed");
    expect(reasonOf(undefined)).toBe("failed");
  });

  it.each([
    [415, undefined, "mismatch"],
    [400, "preview_mismatch", "mismatch"],
    [413, undefined, "tooLarge"],
    [401, undefined, "expired"],
    [500, undefined, "failed"],
    [undefined, undefined, "failed"],
  ])("reasonOfStatus(%s, %s) is %s", (status, code, reason) => {
    expect(reasonOfStatus(status, code)).toBe(reason);
  });

  it("notes a cut text with the smaller of limit and size", () => {
    expect(truncation({ truncated: true, size: 5_000_000, maxBytes: 1_048_576 })).toEqual({ shown: 1_048_576, total: 5_000_000 });
    expect(truncation({ truncated: true, size: 100, maxBytes: 1_048_576 })).toEqual({ shown: 100, total: 100 });
    expect(truncation({ truncated: false, size: 5_000_000, maxBytes: 1_048_576 })).toBeNull();
  });
});

describe("overlay keys and zoom", () => {
  it.each([
    [{ key: "ArrowLeft" }, "rtl", "next"],
    [{ key: "ArrowLeft" }, "ltr", "previous"],
    [{ key: "ArrowRight" }, "rtl", "previous"],
    [{ key: "ArrowLeft", ctrlKey: true }, "rtl", null],
    [{ key: "ArrowRight", metaKey: true }, "ltr", null],
    [{ key: "=" }, "rtl", "zoomIn"],
    [{ key: "+", ctrlKey: true }, "ltr", "zoomIn"],
    [{ key: "_" }, "ltr", "zoomOut"],
    [{ key: "0" }, "ltr", "fit"],
    [{ key: "Escape" }, "ltr", "close"],
    [{ key: "Escape", ctrlKey: true }, "ltr", null],
    [{ key: "=", altKey: true }, "ltr", null],
    [{ key: "x" }, "ltr", null],
  ] as const)("%j in %s", (event, direction, action) => {
    expect(keyAction(event, direction)).toBe(action);
  });

  it.each([
    [1, 1, 1.25], [1, -1, 0.75], [1.2, 1, 1.25], [1.2, -1, 1], [8, 1, 8], [0.1, -1, 0.1], [0.1005, 1, 0.25],
  ])("zoomStep(%s, %s) is %s", (scale, direction, next) => {
    expect(zoomStep(scale, direction)).toBe(next);
  });

  it("fits a picture without enlarging it", () => {
    expect(fitScale({ width: 4000, height: 3000 }, { width: 1032 - 32, height: 632 - 32 })).toBeCloseTo(0.2);
    expect(fitScale({ width: 100, height: 50 }, { width: 1000, height: 600 })).toBe(1);
    expect(fitScale({ width: 0, height: 50 }, { width: 1000, height: 600 })).toBe(1);
  });

  it("steps through the list and reports the position", () => {
    const items = [{ id: "a" }, { id: "b" }, { id: "c" }];
    expect(neighbour(items, "b", 1)).toEqual({ id: "c" });
    expect(neighbour(items, "c", 1)).toBeNull();
    expect(neighbour(items, "a", -1)).toBeNull();
    expect(neighbour(items, "zz", 1)).toBeNull();
    expect(position(items, "c")).toEqual({ index: 3, count: 3 });
    expect(position(items, "zz")).toBeNull();
  });
});

describe("external hosts and polling", () => {
  const origin = "http://127.0.0.1:17800";
  it.each([
    ["https://images.example:8443/a.png", "images.example:8443"],
    ["/local.png", null],
    ["data:image/png;base64,AA", null],
    ["mailto:someone@example.com", "mailto"],
    ["javascript:alert(1)", "javascript"],
    ["http://[bad", "http://[bad"],
  ])("%s", (address, host) => {
    expect(externalHost(address, origin)).toBe(host);
  });

  it("polls every 2 s while preparing and stops 180 s after first seeing it", () => {
    expect(pollDelay("preparing", 0, 0)).toBe(2_000);
    expect(pollDelay("preparing", 0, 179_999)).toBe(2_000);
    expect(pollDelay("preparing", 0, 180_000)).toBe(false);
    expect(pollDelay("ready", 0, 10)).toBe(false);
  });
});

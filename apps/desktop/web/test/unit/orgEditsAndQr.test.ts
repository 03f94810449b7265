import { describe, expect, it } from "vitest";
import encodeQR from "qr";
import { decodeQR } from "qr/decode.js";
import { qrPath } from "../../src/account/qrPath";
import { checkRule, formOf, type RuleBody } from "../../src/org/admin/alertRule";
import { layoutBars } from "../../src/org/admin/barChart";
import { checkRename, kGroupNameMax } from "../../src/org/admin/names";

describe("renaming a group or a team drive", () => {
  it.each([
    ["  Design  ", "Old", { name: "Design" }],
    ["   ", "Old", { problem: "orgAdmin.rename.empty" }],
    [" Old ", "Old", { unchanged: true }],
    ["é".repeat(kGroupNameMax), "Old", { name: "é".repeat(kGroupNameMax) }],
    ["é".repeat(kGroupNameMax + 1), "Old", { problem: "orgAdmin.rename.tooLong", max: kGroupNameMax }],
    ["😀".repeat(kGroupNameMax), "Old", { name: "😀".repeat(kGroupNameMax) }],
  ])("%j (was %j)", (typed, current, expected) => {
    expect(checkRename(typed, current, kGroupNameMax)).toEqual(expected);
  });
});

describe("editing an alert rule", () => {
  const rules: RuleBody[] = [
    { kind: "failed_sign_ins", threshold: 5, windowMinutes: 15, cooldownMinutes: 0, recipients: ["a@example.test"] },
    { kind: "admin_change", threshold: 1000, windowMinutes: 1440, cooldownMinutes: 1440, recipients: ["a@example.test", "b@example.test"] },
  ];
  it.each(rules)("a stored rule reads back through the form unchanged: %j", (rule) => {
    expect(checkRule(formOf(rule))).toEqual({ ok: true, body: rule });
  });
  it("an edited field is checked as on creation", () => {
    expect(checkRule({ ...formOf(rules[0]!), windowMinutes: "4" })).toMatchObject({ ok: false, field: "windowMinutes" });
    expect(checkRule({ ...formOf(rules[0]!), threshold: "١٢" })).toMatchObject({ ok: true, body: { threshold: 12 } });
  });
});

describe("a report's bars", () => {
  const rows = [
    { key: "a", label: "a", value: 50 },
    { key: "b", label: "b", value: 200 },
    { key: "c", label: "c", value: 0 },
    { key: "d", label: "d", value: Number.NaN },
    { key: "e", label: "e", value: -5 },
  ];
  it.each([
    [false, [[0, 75], [0, 300], [0, 0], [0, 0], [0, 0]]],
    [true, [[225, 75], [0, 300], [300, 0], [300, 0], [300, 0]]],
  ])("scale to the longest and start from the reading side (rtl %s)", (rtl, expected) => {
    const { bars, height } = layoutBars(rows, { width: 300, barHeight: 10, gap: 6, rtl });
    expect(bars.map((b) => [b.x, b.width])).toEqual(expected);
    expect(bars.map((b) => b.y)).toEqual([0, 16, 32, 48, 64]);
    expect(height).toBe(74);
  });
  it("all zero or no rows draw nothing", () => {
    expect(layoutBars([{ key: "a", label: "a", value: 0 }], { width: 100, barHeight: 10, gap: 2, rtl: false }).bars[0]!.width).toBe(0);
    expect(layoutBars([], { width: 100, barHeight: 10, gap: 2, rtl: false }).height).toBe(0);
  });
});

describe("the QR path", () => {
  it.each([
    [[[true, true, false, true]], "M0 0h2v1h-2zM3 0h1v1h-1z"],
    [[[false, false], [false, true]], "M1 1h1v1h-1z"],
    [[[false]], ""],
  ])("%j → %s", (modules, d) => {
    expect(qrPath(modules)).toBe(d);
  });

  it("drawn module by module, decodes to the set-up link", () => {
    const text = "otpauth://totp/Ulo%20Drive:rae%40example.test?secret=JBSWY3DPEHPK3PXP&issuer=Ulo%20Drive";
    const modules = encodeQR(text, "raw", { ecc: "medium", border: 4 });
    // Paint the path's rectangles into an RGBA image, 4 pixels a module.
    const scale = 4;
    const n = modules.length * scale;
    const data = new Uint8Array(n * n * 4).fill(255);
    for (const [, x, y, w] of qrPath(modules).matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
      for (let py = Number(y) * scale; py < (Number(y) + 1) * scale; py++)
        for (let px = Number(x) * scale; px < (Number(x) + Number(w)) * scale; px++) data.fill(0, (py * n + px) * 4, (py * n + px) * 4 + 3);
    }
    expect(decodeQR({ width: n, height: n, data })).toBe(text);
  });
});

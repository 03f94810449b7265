import { describe, expect, it, vi } from "vitest";
import { addEntry, covers, kMaxAllowlist, leavesMeOut, normaliseEntry } from "../../src/org/allowlist";
import { accentReport, checkBrandName, contrast, normaliseColour } from "../../src/org/branding";
import { limitInGb, parseLimit } from "../../src/org/storageLimit";
import { armEnd, checkStaffStart, endDelay, kMaxTimerMs } from "../../src/org/staffSession";

describe("allowlist entries", () => {
  it.each([
    ["10.1.2.3/8", "10.0.0.0/8"],
    ["10.1.2.3/32", "10.1.2.3"],
    ["  192.168.7.9/24 ", "192.168.7.0/24"],
    ["203.0.113.5", "203.0.113.5"],
    ["2001:DB8::1/32", "2001:db8::/32"],
    ["2001:db8:0:0:1:0:0:1/128", "2001:db8::1:0:0:1"],
    ["2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff/48", "2001:db8:aaaa::/48"],
    ["::ffff:10.0.0.1", "::ffff:a00:1"],
  ])("%s is stored as %s", (input, stored) => {
    expect(normaliseEntry(input)).toEqual({ ok: true, entry: stored });
  });

  it.each(["10.0.0.0/7", "2001:db8::/15", "10.0.0.0/33", "10.0.0.256", "10.0.0", "10.0.0.0/+8", "10.0.0.0/", "1:2:3:4:5:6:7:8:9", "1::2::3", "gg::1", "host.example"])(
    "%s is refused",
    (input) => {
      expect(normaliseEntry(input).ok).toBe(false);
    },
  );

  it("refuses a duplicate in any written form and a 101st entry", () => {
    expect(addEntry(["10.0.0.0/8"], "10.9.9.9/8")).toEqual({ ok: false, key: "pages.organization.allowlist.duplicate" });
    const full = Array.from({ length: kMaxAllowlist }, (_, i) => `10.0.${i}.1`);
    expect(addEntry(full.slice(0, 99), "192.0.2.1")).toMatchObject({ ok: true });
    expect(addEntry(full, "192.0.2.1")).toEqual({ ok: false, key: "pages.organization.allowlist.full" });
  });

  it("warns when the caller's address is outside every range of a list that is on", () => {
    expect(covers("10.0.0.0/8", "10.200.1.1")).toBe(true);
    expect(covers("2001:db8::/32", "2001:db8:ffff::1")).toBe(true);
    expect(covers("10.0.0.0/8", "2001:db8::1")).toBe(false);
    expect(leavesMeOut(["10.0.0.0/8"], "127.0.0.1")).toBe(true);
    expect(leavesMeOut(["10.0.0.0/8", "127.0.0.1"], "127.0.0.1")).toBe(false);
    expect(leavesMeOut([], "127.0.0.1")).toBe(false);
  });
});

describe("member storage limit", () => {
  const GiB = 1_073_741_824;
  it.each([
    ["1.5", 1.5 * GiB],
    ["١٫٥", 1.5 * GiB],
    ["١،٥", 1.5 * GiB],
    ["٢,٢٥", 2.25 * GiB],
    ["10", 10 * GiB],
    ["0.001", Math.round(0.001 * GiB)],
  ])("%s GB is %d bytes", (text, bytes) => {
    expect(parseLimit(text, -1)).toEqual({ ok: true, bytes });
  });

  it.each([
    ["", "pages.organization.limit.invalid"],
    ["1.", "pages.organization.limit.invalid"],
    ["-1", "pages.organization.limit.invalid"],
    ["1e3", "pages.organization.limit.invalid"],
    ["0.0009", "pages.organization.limit.tooSmall"],
    ["3", "pages.organization.limit.tooLarge"],
  ])("%s is refused with %s under a 2 GB plan", (text, key) => {
    expect(parseLimit(text, 2 * GiB)).toEqual({ ok: false, key });
  });

  it("shows a stored limit in GB to three decimals", () => {
    expect(limitInGb(1_610_612_736)).toBe(1.5);
    expect(limitInGb(1_234_567_890)).toBe(1.15);
  });
});

describe("branding", () => {
  it.each([
    ["Acme", undefined],
    ["a".repeat(80), undefined],
    ["a".repeat(81), "pages.organization.branding.nameInvalid"],
    ["Acme\u2028Corp", "pages.organization.branding.nameInvalid"],
    ["Acme\u200bCorp", "pages.organization.branding.nameInvalid"],
    ["Acme\nCorp", "pages.organization.branding.nameInvalid"],
    ["   ", "pages.organization.branding.nameInvalid"],
    ["😀".repeat(80), undefined],
  ])("name %j gives %s", (name, key) => {
    expect(checkBrandName(name)).toBe(key);
  });

  it.each([
    ["#2F62F5", "#2f62f5"],
    ["#abcdef", "#abcdef"],
    ["2F62F5a", null],
    ["#2F62F", null],
    ["#2G62F5", null],
  ])("colour %s is kept as %s", (input, stored) => {
    expect(normaliseColour(input)).toBe(stored);
  });

  it("computes WCAG ratios and cuts them to two decimals", () => {
    expect(contrast("#000000", "#ffffff")).toBeCloseTo(21, 10);
    // #777777 on white is 4.478…: cut to 4.47, where rounding would give 4.48.
    expect(accentReport("#777777")).toEqual({ textColour: "#ffffff", text: 4.47, light: 4.07, dark: 3.98, passes: false });
    expect(accentReport("#2f62f5")).toEqual({ textColour: "#ffffff", text: 5.01, light: 4.56, dark: 3.56, passes: true });
    expect(accentReport("#ffff00").passes).toBe(false);
  });
});

describe("view-as-member session", () => {
  it.each([
    [{ email: "m@example.test", minutes: 30, ticket: "T-1", reason: "" }, undefined],
    [{ email: "m@example.test", minutes: 60, ticket: "", reason: "help" }, undefined],
    [{ email: "m@example.test", minutes: 30, ticket: " ", reason: "" }, "pages.admin.view.ticketOrReason"],
    [{ email: "m@example.test", minutes: 45, ticket: "T", reason: "" }, "pages.admin.view.minutesInvalid"],
    [{ email: "nobody", minutes: 15, ticket: "T", reason: "" }, "auth.validation.emailInvalid"],
  ])("start form %j gives %s", (form, key) => {
    expect(checkStaffStart(form)).toBe(key);
  });

  it("caps the timer and arms it again until the end time", () => {
    const now = Date.parse("2026-01-01T00:00:00Z");
    const far = new Date(now + 40 * 86_400_000).toISOString();
    expect(endDelay(far, now)).toBe(kMaxTimerMs);
    expect(endDelay(new Date(now - 5).toISOString(), now)).toBe(0);
    vi.useFakeTimers({ now });
    try {
      let ended = 0;
      armEnd({ token: "t", endsAt: far }, () => ended++);
      vi.advanceTimersByTime(kMaxTimerMs);
      expect(ended).toBe(0);
      vi.advanceTimersByTime(40 * 86_400_000 - kMaxTimerMs);
      expect(ended).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { startTranslations } from "../../src/i18n/i18n";
import { backoffMs, refusedWaitMs } from "../../src/notifications/backoff";
import { createEventParser, type StreamEvent } from "../../src/notifications/events";
import {
  badgeText, dayGroups, displayKind, notificationDetail, notificationRoute, notificationTitle, unreadCounts,
  type NotificationRecord,
} from "../../src/notifications/kinds";
import { applySwitch, switchState, type TypePreference } from "../../src/notifications/preferences";
import { recentIds } from "../../src/notifications/seen";

const record = (event: string, data: NotificationRecord["data"] = {}, namespaceId?: string): NotificationRecord => ({
  id: "n1", event, organizationId: "o1", createdAt: "2026-12-16T10:00:00Z", read: false, data,
  ...(namespaceId ? { namespaceId } : {}),
});

describe("display kinds and routes", () => {
  it.each([
    ["storage_warning", { level: 100, scope: "member" }, undefined, "storage_warning_member_full", { name: "trash" }],
    ["storage_warning", { level: 90 }, undefined, "storage_warning_organization", { name: "billing" }],
    ["storage_warning", { level: 120, scope: "organization" }, undefined, "storage_warning_organization_full", { name: "billing" }],
    ["trash_purge_soon", { name: "Design", count: 3 }, "ns1", "trash_purge_soon_team", { name: "trash", drive: "ns1" }],
    ["trash_purge_soon", { count: 3 }, undefined, "trash_purge_soon", { name: "trash" }],
    ["trash_purge_failed", { name: "Design", drive: "ns2" }, "ns1", "trash_purge_failed_team", { name: "trash", drive: "ns2" }],
    ["item_shared", { nodeId: "x" }, "ns1", "item_shared", { name: "sharedItem", namespaceId: "ns1", rootId: "x" }],
    ["item_shared", {}, undefined, "item_shared", { name: "shared" }],
    ["mention", { nodeId: "x" }, "ns1", "mention", { name: "sharedItem", namespaceId: "ns1", rootId: "x", comments: true }],
    ["download_limit_reached", { nodeId: "f", parentId: "p", rootId: "r" }, "ns1", "download_limit_reached", { name: "files", drive: "ns1", share: "f", nodeId: "p" }],
    ["link_edits", { nodeId: "f", parentId: "r", rootId: "r" }, "ns1", "link_edits", { name: "files", drive: "ns1", share: "f" }],
    ["audit_alert", { eventId: "e9" }, undefined, "audit_alert", { name: "audit", event: "e9" }],
    ["payment_failed", {}, undefined, "payment_failed", { name: "billing" }],
    ["some_future_event", {}, undefined, "unknown", { name: "notifications" }],
  ])("%s %j", (event, data, ns, kind, route) => {
    const r = record(event, data, ns);
    expect(displayKind(r)).toBe(kind);
    expect(notificationRoute(r)).toEqual(route);
  });

  it("words titles and details in the page's language", async () => {
    const i18n = await startTranslations("en");
    const c = { t: i18n.t.bind(i18n) as never, lang: "en" as const };
    const plain = (s: string) => s.replace(/[\u2066-\u2069]/g, "");
    expect(plain(notificationTitle(record("trash_purge_soon", { name: "Design", count: 3 }), c)))
      .toBe("Items in the trash of Design will be deleted soon: 3");
    expect(plain(notificationTitle(record("nope", { organization: "Acme" }), c))).toBe("Something changed in Acme");
    expect(plain(notificationTitle(record("storage_warning", { level: 90, organization: "Acme" }), c)))
      .toBe("Acme is using 90% of its storage");
    expect(plain(notificationTitle(record("role_changed", { organization: "Acme", role: "admin" }), c)))
      .toBe("Someone changed your role in Acme to Admin");
    expect(plain(notificationDetail(record("items_shared", { group: "Sales", names: ["a", "b"], count: 5 }), c)))
      .toBe("Through the group Sales · a, b and 3 more");
    expect(notificationDetail(record("billing_receipt"), c)).toBe("");
  });

  it.each([
    [{ rule: "failed_sign_ins", count: 12, windowMinutes: 10 }, "12 failed sign-ins in 10 minutes"],
    [{ rule: "mass_download" }, "Mass download"],
    [{ rule: "admin_change" }, "Admin changes"],
    [{ rule: "no_such_rule" }, ""],
    [{}, ""],
  ])("a security alert of %j reads %j", async (data, detail) => {
    const i18n = await startTranslations("en");
    expect(notificationDetail(record("audit_alert", data), { t: i18n.t.bind(i18n) as never, lang: "en" })).toBe(detail);
  });
});

// Counts take the language's plural form and its digits.
it.each([
  ["en", "download_limit_reached", { maxDownloads: 1 }, "The link allowed 1 download and is now closed."],
  ["en", "download_limit_reached", { maxDownloads: 5 }, "The link allowed 5 downloads and is now closed."],
  ["en", "audit_alert", { rule: "failed_sign_ins", count: 1, windowMinutes: 10 }, "1 failed sign-in in 10 minutes"],
  ["ar", "download_limit_reached", { maxDownloads: 2 }, "سمح الرابط بتنزيلين وأُغلق الآن."],
  ["ar", "download_limit_reached", { maxDownloads: 11 }, "سمح الرابط بـ ١١ تنزيلًا\u00A0وأُغلق الآن."],
  ["ar", "audit_alert", { rule: "failed_sign_ins", count: 3, windowMinutes: 10 }, "٣ محاولات دخول فاشلة خلال ١٠ دقائق"],
  ["ar", "audit_alert", { rule: "failed_sign_ins", count: 2, windowMinutes: 1 }, "محاولتا دخول فاشلتان خلال دقيقة واحدة"],
  ["ar", "items_shared", { names: ["a"], count: 3 }, "a وعنصران آخران"],
  ["ar", "member_removed", { retainedDays: 30 }, "تُحفظ ملفاتك لمدة ٣٠ يومًا."],
] as const)("in %s, %s %j reads %j", async (lang, event, data, detail) => {
  const i18n = await startTranslations(lang);
  const plain = (s: string) => s.replace(/[\u2066-\u2069]/g, "");
  expect(plain(notificationDetail(record(event, data as NotificationRecord["data"]), { t: i18n.t.bind(i18n) as never, lang }))).toBe(detail);
});

it.each([
  ["en", { count: 1 }, "Items in your trash will be deleted soon: 1"],
  ["ar", { count: 1 }, "سيُحذف عنصر واحد من سلة المهملات قريبًا"],
  ["ar", { count: 12 }, "سيُحذف ١٢ عنصرًا من سلة المهملات قريبًا"],
] as const)("in %s, a title counting %j reads %j", async (lang, data, title) => {
  const i18n = await startTranslations(lang);
  expect(notificationTitle(record("trash_purge_soon", data), { t: i18n.t.bind(i18n) as never, lang })).toBe(title);
});

describe("unread counts", () => {
  it.each([[0, "0"], [99, "99"], [100, "99+"], [5000, "99+"]])("%i shows %s", (n, text) => expect(badgeText(n)).toBe(text));

  it("counts this organization plus what is addressed to the user, the rest elsewhere", () => {
    const summary = { addressed: 2, organizations: [{ organizationId: "a", unread: 3 }, { organizationId: "b", unread: 4 }] };
    expect(unreadCounts(summary, "a")).toEqual({ here: 5, elsewhere: 4 });
    expect(unreadCounts(undefined, "a")).toEqual({ here: 0, elsewhere: 0 });
  });
});

describe("day groups", () => {
  it("groups by local calendar day, consecutive items forming one block", () => {
    const now = new Date(2026, 11, 16, 9, 0).getTime();
    const at = (d: number, h: number) => ({ createdAt: new Date(2026, 11, d, h, 0).toISOString() });
    const groups = dayGroups([at(16, 8), at(16, 0), at(15, 23), at(15, 0), at(14, 23), at(16, 1)], now);
    expect(groups.map((g) => [g.group, g.items.length])).toEqual([["today", 2], ["yesterday", 2], ["earlier", 1], ["today", 1]]);
  });
});

describe("stream waits", () => {
  it("backs off 1, 2, 4 … 32 s, then 60 s", () => {
    expect([0, 1, 2, 3, 4, 5, 6, 7, 20].map(backoffMs)).toEqual([1, 2, 4, 8, 16, 32, 60, 60, 60].map((s) => s * 1000));
  });

  it.each([
    [0, 429, "600", 300_000],
    [0, 429, null, 30_000],
    [0, 429, "0", 30_000],
    [0, 429, "soon", 30_000],
    [0, 429, "5", 5_000],
    [6, 429, "5", 60_000],
    [2, 503, "600", 4_000],
  ])("attempt %i, status %i, Retry-After %s waits %i ms", (attempt, status, header, ms) => {
    expect(refusedWaitMs(attempt, status, header)).toBe(ms);
  });
});

describe("server-sent events", () => {
  const collect = (chunks: (string | Uint8Array)[]) => {
    const out: StreamEvent[] = [];
    const p = createEventParser((e) => out.push(e));
    for (const c of chunks) p.push(c);
    return out;
  };

  it("reads names, ids, comments, field spaces and skips empty messages", () => {
    expect(collect([": hello\n\nevent: read\n\ndata:x\ndata:  y\nid: 7\n\ndata\n\nevent: notification\ndata: {}\n"])).toEqual([
      { event: "read", data: "" },
      { event: "message", data: "x\n y", id: "7" },
      { event: "message", data: "" },
    ]);
  });

  it("keeps an unfinished event and a UTF-8 character split across chunks", () => {
    const bytes = new TextEncoder().encode("data: é\n\n");
    expect(collect([bytes.slice(0, 7), bytes.slice(7)])).toEqual([{ event: "message", data: "é" }]);
    expect(collect(["data: a\n"])).toEqual([]);
  });

  const kEvent = fc.record({
    event: fc.constantFrom("message", "notification", "read", "comment"),
    id: fc.option(fc.stringMatching(/^[a-z0-9-]{1,12}$/), { nil: undefined }),
    data: fc.array(fc.string({ unit: "grapheme" }).filter((s) => !/[\r\n]/.test(s)), { minLength: 1, maxLength: 4 }),
    comment: fc.boolean(),
  });

  it("gives the same events for any line ends and any split into chunks", () => {
    fc.assert(
      fc.property(fc.array(kEvent, { maxLength: 8 }), fc.constantFrom("\n", "\r", "\r\n"), fc.array(fc.nat(), { maxLength: 12 }), (events, eol, cuts) => {
        let text = "";
        for (const e of events) {
          if (e.comment) text += `: keep-alive${eol}`;
          text += `event: ${e.event}${eol}`;
          if (e.id !== undefined) text += `id:${e.id}${eol}`;
          for (const d of e.data) text += `data: ${d}${eol}`;
          text += eol;
        }
        const bytes = new TextEncoder().encode(text);
        const points = [...new Set(cuts.map((c) => (bytes.length ? c % bytes.length : 0)))].sort((a, b) => a - b);
        const chunks: Uint8Array[] = [];
        let from = 0;
        for (const p of [...points, bytes.length]) {
          chunks.push(bytes.slice(from, p));
          from = p;
        }
        const expected = events.map((e) => ({ event: e.event, data: e.data.join("\n"), ...(e.id !== undefined ? { id: e.id } : {}) }));
        expect(collect(chunks)).toEqual(expected);
      }),
      { numRuns: 300 },
    );
  });
});

describe("preference switches", () => {
  const pref = (p: Partial<TypePreference> = {}): TypePreference => ({ type: "comment", inApp: true, email: true, push: true, ...p });

  it("turning in-app off turns push off, unless push is locked", () => {
    expect(applySwitch(pref(), "inApp", false)).toMatchObject({ inApp: false, push: false });
    expect(applySwitch(pref({ locked: ["push"] }), "inApp", false)).toMatchObject({ inApp: false, push: true });
  });

  it("refuses locked channels, and push while in-app is off", () => {
    expect(applySwitch(pref({ locked: ["email"] }), "email", false)).toBeNull();
    expect(switchState(pref({ inApp: false, push: false }), "push")).toBe("needsInApp");
    expect(applySwitch(pref({ inApp: false, push: false }), "push", true)).toBeNull();
    expect(applySwitch(pref(), "email", false)).toMatchObject({ email: false, inApp: true, push: true });
  });
});

describe("seen ids", () => {
  it("answers new once per id and forgets the oldest beyond the limit", () => {
    const seen = recentIds(3);
    expect(["a", "a", "b", "c", "d"].map(seen)).toEqual([true, false, true, true, true]);
    expect(seen("a")).toBe(true);
    expect(seen("d")).toBe(false);
  });
});

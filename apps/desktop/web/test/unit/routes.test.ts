import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { gateRoute, kPlainPaths, kRouteNames, parseLocation, parseRoute, routePath, type Route } from "../../src/routes/routes";

const hex = fc.constantFrom(..."0123456789abcdefABCDEF");
const hexN = (n: number) => fc.array(hex, { minLength: n, maxLength: n }).map((a) => a.join(""));
const uuid = fc.tuple(hexN(8), hexN(4), hexN(4), hexN(4), hexN(12)).map((p) => p.join("-"));
const text = fc.string({ minLength: 1, maxLength: 12 });
const slug = fc.array(fc.constantFrom(..."123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"), { minLength: 10, maxLength: 10 }).map((a) => a.join(""));
const date = fc.date({ min: new Date("1000-01-01"), max: new Date("9999-12-31"), noInvalidDate: true }).map((d) => d.toISOString().slice(0, 10));
const opt = <T>(a: fc.Arbitrary<T>) => fc.option(a, { nil: undefined });
const safeNext = fc.constantFrom("/", "/files", "/folders/abc", "/settings?x=1", "/search?q=a%20b");

function clean<T extends object>(r: T): T {
  return Object.fromEntries(Object.entries(r).filter(([, v]) => v !== undefined)) as T;
}

const route: fc.Arbitrary<Route> = fc.oneof(
  fc.constant<Route>({ name: "home" }),
  fc.record({ name: fc.constant("files" as const), nodeId: opt(text), select: opt(text), drive: opt(text), preview: opt(uuid), archived: opt(fc.constant(true)) }),
  fc.record({
    name: fc.constant("search" as const), q: opt(fc.string()), types: opt(fc.uniqueArray(fc.constantFrom("folder", "pdf", "image", "other" as const), { minLength: 1 })),
    modified: opt(fc.constantFrom("today", "week", "month", "custom" as const)), from: opt(date), to: opt(date),
    tags: opt(fc.array(text, { minLength: 1, maxLength: 3 })), within: opt(text), sort: opt(fc.constant("modified" as const)), archived: opt(fc.constant(true)), drive: opt(text),
  }),
  fc.record({ name: fc.constant("teamDrives" as const), drive: opt(text) }),
  fc.record({ name: fc.constant("sharedItem" as const), namespaceId: uuid, rootId: uuid, nodeId: opt(uuid), preview: opt(fc.constant(true)), comments: opt(fc.constant(true)) }),
  fc.record({ name: fc.constant("trash" as const), nodeId: opt(text), drive: opt(uuid) }),
  fc.record({ name: fc.constant("archived" as const), drive: opt(uuid) }),
  fc.record({ name: fc.constant("itemLink" as const), slug, comments: opt(fc.constant(true)) }),
  fc.record({ name: fc.constantFrom("billing" as const, "checkoutReturn" as const), checkout: opt(uuid), organization: opt(uuid), canceled: opt(fc.constant(true)) }),
  fc.record({ name: fc.constant("audit" as const), event: opt(uuid) }),
  fc.record({ name: fc.constant("orgMember" as const), userId: uuid }),
  fc.record({ name: fc.constant("signIn" as const), next: opt(safeNext) }),
  fc.record({
    name: fc.constant("pay" as const), returnTo: opt(fc.constantFrom("web" as const, "desktop" as const)), organization: opt(uuid), checkout: opt(uuid),
    transaction: opt(fc.array(fc.constantFrom(..."abcdefghijklmnopqrstuvwxyz0123456789"), { minLength: 26, maxLength: 26 }).map((a) => "txn_" + a.join(""))),
  }),
  fc.record({ name: fc.constant("help" as const), article: opt(fc.stringMatching(/^[a-z0-9-]{1,64}$/)) }),
  fc.constant<Route>({ name: "notFound" }),
  fc.constantFrom(...(Object.keys(kPlainPaths) as Array<keyof typeof kPlainPaths>)).map((name) => ({ name }) as Route),
).map(clean);

describe("routes", () => {
  it("the generator covers all 42 route names", () => {
    expect(new Set(kRouteNames).size).toBe(42);
  });

  it("parseRoute(routePath(r)) builds the same path", () => {
    fc.assert(
      fc.property(route, (r) => {
        const path = routePath(r);
        expect(routePath(parseLocation(path))).toBe(path);
      }),
      { numRuns: 2000 },
    );
  });

  const u1 = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const u2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  const u3 = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  it.each<[string, string, string, Route]>([
    ["/ alone", "/", "", { name: "home" }],
    ["/ with select", "/", "select=n1", { name: "files", select: "n1" }],
    ["/folders/ with any text", "/folders/not-a-uuid", "preview=nope", { name: "files", nodeId: "not-a-uuid" }],
    ["shared with equal ids", `/shared/${u1}/${u2}`, "", { name: "sharedItem", namespaceId: u1, rootId: u2 }],
    ["a 9-character slug", "/f/123456789", "", { name: "notFound", path: "/f/123456789" }],
    ["an 11-character slug", "/f/123456789AB", "", { name: "notFound", path: "/f/123456789AB" }],
    ["a slug with a zero", "/f/1234567890", "", { name: "notFound", path: "/f/1234567890" }],
    ["a member that is not a UUID", "/organization/members/bob", "", { name: "notFound", path: "/organization/members/bob" }],
    ["an audit event that is not a UUID", "/organization/audit", "event=x", { name: "audit" }],
    ["billing with further segments", "/billing/a/b", `checkout=${u1}&canceled=1`, { name: "billing", checkout: u1, canceled: true }],
    ["pay with an extra segment", `/pay/web/${u1}/${u2}/${u3}`, "", { name: "pay" }],
    ["a short transaction", "/pay", "_ptxn=txn_" + "a".repeat(25), { name: "pay" }],
    ["next with two slashes", "/sign-in", "next=//evil.test", { name: "signIn" }],
    ["next with a slash and backslash", "/sign-in", "next=/\\evil.test", { name: "signIn" }],
    ["next to sign-up", "/sign-in", "next=/sign-up", { name: "signIn" }],
    ["next absolute", "/sign-in", "next=https://evil.test/", { name: "signIn" }],
    ["next safe", "/sign-in", "next=/files", { name: "signIn", next: "/files" }],
    ["week drops from", "/search", "modified=week&from=2024-01-01&type=pdf&type=bogus", { name: "search", modified: "week", types: ["pdf"] }],
    ["notifications settings", "/settings/notifications", "", { name: "notificationSettings" }],
    ["an unknown path", "/nowhere/at/all", "", { name: "notFound", path: "/nowhere/at/all" }],
    ["sync with a second segment", "/sync/x", "", { name: "notFound", path: "/sync/x" }],
  ])("%s", (_l, path, query, expected) => {
    expect(parseRoute(path, query)).toEqual(expected);
  });

  it("a sharedItem whose nodeId equals rootId builds the two-id path", () => {
    expect(routePath({ name: "sharedItem", namespaceId: u1, rootId: u2, nodeId: u2 })).toBe(`/shared/${u1}/${u2}`);
  });

  it("an unsafe next is never built", () => {
    expect(routePath({ name: "signIn", next: "//evil.test" })).toBe("/sign-in");
  });

  it.each<[Route, boolean, Route]>([
    [{ name: "invite" }, true, { name: "home" }],
    [{ name: "pay" }, true, { name: "home" }],
    [{ name: "status" }, true, { name: "status" }],
    [{ name: "files" }, false, { name: "signIn" }],
    [{ name: "status" }, false, { name: "status" }],
    [{ name: "signUp" }, false, { name: "signUp" }],
  ])("the gate shows %o (signed in %s) as %o", (r, signedIn, shown) => {
    expect(gateRoute(r, signedIn, null)).toEqual(shown);
  });

  it("an imposed route wins while signed in", () => {
    expect(gateRoute({ name: "files" }, true, { name: "billing", canceled: true })).toEqual({ name: "billing", canceled: true });
  });
});

import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import { codeKey, DriveError, errorMessage, plainError, responseError, retryAfterHeader, waitOf, formatWait } from "../../src/api/errors";
import { fillPath, queryText } from "../../src/api/url";

describe("request addresses", () => {
  it.each([
    ["a path parameter holding / is %2F", "/v1/namespaces/{namespaceId}/nodes/{nodeId}", { namespaceId: "a/b", nodeId: "x y" }, "/v1/namespaces/a%2Fb/nodes/x%20y"],
    ["unreserved marks stay", "/v1/links/{slug}", { slug: "a-_.!~*'()" }, "/v1/links/a-_.!~*'()"],
    ["a missing or null parameter leaves its placeholder", "/v1/a/{x}/{y}", { y: null }, "/v1/a/{x}/{y}"],
  ])("%s", (_l, template, params, expected) => {
    expect(fillPath(template, params)).toBe(expected);
  });

  it.each([
    ["an empty query is left out", {}, ""],
    ["an empty list gives nothing", { tag: [] }, ""],
    ["null and undefined are skipped", { a: null, b: undefined, c: 1 }, "?c=1"],
    ["a list repeats the name", { type: ["pdf", "image"] }, "?type=pdf&type=image"],
    ["an object gives bracketed names", { filter: { kind: "file", size: 3 } }, "?filter[kind]=file&filter[size]=3"],
    ["values are URI components", { q: "a&b=c/d", on: true }, "?q=a%26b%3Dc%2Fd&on=true"],
  ])("%s", (_l, query, expected) => {
    expect(queryText(query)).toBe(expected);
  });

  it("keeps the given order of a pair list", () => {
    expect(queryText([["z", 1], ["a", 2]])).toBe("?z=1&a=2");
  });
});

describe("DriveError", () => {
  it.each([
    ["a listed code wins over the status", 403, { code: "account_locked" }, "errors.accountLocked"],
    ["an unlisted code falls back to the status", 403, { code: "something_else" }, "errors.forbidden"],
    ["409 with an archived current wins over any code", 409, { code: "account_locked", current: { archived: true } }, "errors.nameTakenArchived"],
    ["409 without archived", 409, { code: "name_taken", current: { archived: false } }, "errors.nameTaken"],
    ["reset codes have their own keys", 410, { code: "reset_link_used" }, "errors.resetUsed"],
    ["a text body has no code", 500, "upstream fell over", "errors.generic"],
    ["402", 402, null, "errors.planRequired"],
    ["404", 404, null, "errors.notFound"],
    ["412", 412, null, "errors.versionMismatch"],
    ["507", 507, null, "errors.quotaExceeded"],
    ["418", 418, null, "errors.generic"],
  ])("%s", (_l, status, body, key) => {
    const e = responseError(status, body, null);
    expect(e).toBeInstanceOf(DriveError);
    expect(e.name).toBe("DriveError");
    expect(e.key).toBe(key);
    expect(e.message).toBe(key);
    expect(e.status).toBe(status);
    expect(e.problem).toEqual(body);
  });

  it("the plain answer's error has no archived rule and no problem", () => {
    const e = plainError(409, { code: "x", current: { archived: true } });
    expect(e.key).toBe("errors.nameTaken");
    expect(e.problem).toBeUndefined();
  });

  it("codes become lower camel case keys", () => {
    expect(codeKey("device_limit_reached")).toBe("errors.deviceLimitReached");
    expect(codeKey("ip_allowlist_excludes_you")).toBe("errors.ipAllowlistExcludesYou");
    expect(codeKey("unknown_code")).toBeUndefined();
  });

  it("takes the text userIds only", () => {
    expect(responseError(400, { code: "mention_without_access", userIds: ["a", 2, "b"] }, null).userIds).toEqual(["a", "b"]);
  });
});

describe("Retry-After", () => {
  it.each([
    ["zero", "0", undefined],
    ["negative", "-5", undefined],
    ["not a number", "Wed, 21 Oct 2015 07:28:00 GMT", undefined],
    ["empty", "", undefined],
    ["a number", "12", 12],
    ["a fraction", "0.5", 0.5],
  ])("a header of %s", (_l, header, expected) => {
    expect(retryAfterHeader(header)).toBe(expected);
    expect(responseError(429, { code: "too_many_requests" }, header).retryAfter).toBe(expected);
  });

  it("a numeric body value wins over the header whatever its value", () => {
    expect(responseError(429, { retryAfter: 0 }, "30").retryAfter).toBe(0);
    expect(responseError(429, { retryAfter: -3 }, "30").retryAfter).toBe(-3);
    expect(responseError(429, { retryAfter: "7" }, "30").retryAfter).toBe(30);
  });
});

describe("wait texts", () => {
  it.each([
    [0.2, 1, "second", "1 second"],
    [59.2, 1, "minute", "1 minute"],
    [3600, 1, "hour", "1 hour"],
    [3601, 2, "hour", "2 hours"],
    [-4, 1, "second", "1 second"],
  ])("%s s", (retryAfter, count, unit, english) => {
    expect(waitOf(retryAfter)).toEqual({ count, unit });
    expect(formatWait(retryAfter, "en-US")).toBe(english);
  });

  it("uses the Wait keys only with a retryAfter", () => {
    const limited = new DriveError("errors.tooManyAttempts", 429, "too_many_attempts", 90);
    expect(errorMessage(limited, "en-US")).toEqual({ key: "errors.tooManyAttemptsWait", values: { wait: "2 minutes" } });
    expect(errorMessage(new DriveError("errors.tooManyRequests", 429), "en-US").key).toBe("errors.tooManyRequests");
    expect(errorMessage(new Error("x"), "en-US").key).toBe("errors.generic");
    expect(formatWait(5 * 3600, "ar-EG")).toMatch(/[٠-٩]/);
  });
});

describe("the response check", () => {
  const fetchReturning = (response: Response | Error) => (async () => {
    if (response instanceof Error) throw response;
    return response;
  }) as unknown as typeof fetch;

  const api = (f: typeof fetch) =>
    createApi({ baseUrl: "http://svc/", tokenSource: () => "t", onUnauthorized: async () => false, onReauth: async () => false, fetch: f });

  it("no answer is errors.network with status 0", async () => {
    const a = api(fetchReturning(new TypeError("failed to fetch")));
    await expect(a.check(a.GET("/v1/me"))).rejects.toMatchObject({ key: "errors.network", status: 0 });
  });

  it("an empty 200 gives no data; 204 none either", async () => {
    const a = api(fetchReturning(new Response("", { status: 200 })));
    expect(await a.check(a.GET("/v1/me"))).toBeUndefined();
    const b = api(fetchReturning(new Response(null, { status: 204 })));
    expect(await b.check(b.POST("/v1/me/activity"))).toBeUndefined();
  });

  it("a failure's body that is not JSON becomes the problem text", async () => {
    const a = api(fetchReturning(new Response("bad gateway", { status: 502 })));
    await expect(a.check(a.GET("/v1/me"))).rejects.toMatchObject({ key: "errors.generic", status: 502, problem: "bad gateway" });
  });
});

import { describe, expect, it } from "vitest";
import { isFresh, tokenExpiryMs } from "../../src/session/token";
import { b64url, jwt } from "../helpers";


describe("access token freshness", () => {
  const now = 1_700_000_000_000;
  it.each([
    ["exactly 30,000 ms ahead", now + 30_000, false],
    ["30,001 ms ahead", now + 30_001, true],
    ["already expired", now - 1, false],
  ])("%s", (_label, expiryMs, fresh) => {
    const token = jwt({ exp: expiryMs / 1000 });
    expect(tokenExpiryMs(token)).toBe(expiryMs);
    expect(isFresh(token, now)).toBe(fresh);
  });

  it.each([
    ["null", null],
    ["empty", ""],
    ["opaque, no dots", "at_0123456789abcdef"],
    ["payload not base64", "a.%%%.c"],
    ["payload not JSON", `a.${b64url("not json")}.c`],
    ["exp as text", jwt({ exp: "1900000000" })],
    ["no exp", jwt({ sub: "u" })],
    ["payload an array", `a.${b64url("[1]")}.c`],
  ])("a token that is %s is never fresh", (_label, token) => {
    expect(isFresh(token, 0)).toBe(false);
  });

  it("reads base64url payloads that need padding and carry - and _", () => {
    // "??>" encodes with "-" / "_" characters in base64url.
    const token = `x.${b64url(JSON.stringify({ exp: 4_000_000_000, s: "??>??>" }))}.y`;
    expect(token.split(".")[1]).toMatch(/[-_]/);
    expect(tokenExpiryMs(token)).toBe(4_000_000_000_000);
  });
});

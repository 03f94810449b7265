import { describe, expect, it } from "vitest";
import { challengeOf } from "../../src/api/errors";
import { checkNewPassword, checkSignIn, checkSignUp, codeReady, offeredMethods, secondsLeft } from "../../src/state/authRules";

describe("sign-in forms", () => {
  it.each([
    ["a 121-character name is refused", "n".repeat(121), "auth.validation.displayNameTooLong"],
    ["120 characters are accepted", "n".repeat(120), undefined],
    ["surrounding spaces do not count", `  ${"n".repeat(120)}  `, undefined],
    ["blank is refused", "   ", "auth.validation.displayNameRequired"],
  ])("sign-up name: %s", (_l, name, key) => {
    expect(checkSignUp(name, "a@b.co", "p".repeat(10)).displayName).toBe(key);
  });

  it.each([
    [9, "auth.validation.passwordTooShort"],
    [10, undefined],
    [256, undefined],
    [257, "auth.validation.passwordTooLong"],
  ])("a new password of %d characters", (n, key) => {
    expect(checkNewPassword("p".repeat(n))).toBe(key);
  });

  it("sign-in checks a trimmed address and a non-empty password", () => {
    expect(checkSignIn("  ada@example.test ", "x")).toEqual({});
    expect(checkSignIn("ada", "")).toEqual({ email: "auth.validation.emailInvalid", password: "auth.validation.passwordRequired" });
  });

  it("a challenge without expiresIn lasts 300 s; one without a token is no challenge", () => {
    expect(challengeOf({ code: "mfa_required", challengeToken: "c" })).toEqual({ token: "c", methods: [], expiresIn: 300 });
    expect(challengeOf({ code: "mfa_required", challengeToken: "c", methods: ["totp"], expiresIn: 60 })?.expiresIn).toBe(60);
    expect(challengeOf({ code: "mfa_required", challengeToken: "" })).toBeNull();
    expect(challengeOf({ code: "invalid_credentials" })).toBeNull();
    expect(challengeOf("text")).toBeNull();
  });

  it("passkey is never offered", () => {
    expect(offeredMethods(["passkey", "totp"])).toEqual(["totp"]);
  });

  it.each([
    ["totp", "123 45", false],
    ["totp", "123-456", true],
    ["recovery", "abcde-abcd", false],
    ["recovery", "abcde-abcde", true],
  ])("a %s code %s can be sent: %s", (method, code, ready) => {
    expect(codeReady(method, code)).toBe(ready);
  });

  it("the e-mail code count-down", () => {
    const sent = 1_000_000;
    expect(secondsLeft(sent + 60_000, sent)).toBe(60);
    expect(secondsLeft(sent + 60_000, sent + 59_001)).toBe(1);
    expect(secondsLeft(sent + 60_000, sent + 60_000)).toBe(0);
  });
});

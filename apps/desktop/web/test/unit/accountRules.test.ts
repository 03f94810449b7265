import { describe, expect, it } from "vitest";
import { checkDisplayName, checkPasswordChange, checkReset } from "../../src/account/accountRules";
import { checkoutLink, checkoutOutcome } from "../../src/account/billing";
import { checkPicture, cropSquare, kMaxPictureBytes } from "../../src/account/picture";
import { fragmentToken, withoutToken } from "../../src/session/fragmentToken";

describe("account forms", () => {
  it.each([
    ["a".repeat(9), "auth.validation.passwordTooShort"],
    ["a".repeat(10), undefined],
    ["a".repeat(256), undefined],
    ["a".repeat(257), "auth.validation.passwordTooLong"],
  ])("a new password of %#'s length gives %s", (pw, key) => {
    expect(checkReset(pw, pw).password).toBe(key);
    expect(checkPasswordChange("old", pw, pw).password).toBe(key);
  });

  it("asks for the current password and a matching confirmation", () => {
    expect(checkPasswordChange("", "a".repeat(12), "b".repeat(12))).toEqual({
      current: "auth.validation.passwordRequired",
      confirm: "auth.validation.passwordMismatch",
    });
    expect(checkPasswordChange("old", "a".repeat(12), "a".repeat(12))).toEqual({});
  });

  it.each([
    ["  Sam  ", undefined],
    ["   ", "auth.validation.displayNameRequired"],
    ["x".repeat(121), "auth.validation.displayNameTooLong"],
  ])("display name %j gives %s", (name, key) => {
    expect(checkDisplayName(name)).toBe(key);
  });
});

describe("profile picture", () => {
  it.each([
    [kMaxPictureBytes + 1, 800, 800, "account.avatar.tooBig"],
    [kMaxPictureBytes, 800, 800, undefined],
    [1000, 63, 400, "account.avatar.tooSmall"],
    [1000, 64, 64, undefined],
    [1000, 0, 0, "account.avatar.unreadable"],
  ])("%d bytes at %dx%d gives %s", (bytes, w, h, key) => {
    expect(checkPicture(bytes, w, h)).toBe(key);
  });

  it("crops the largest centred square, moved and zoomed inside the image", () => {
    expect(cropSquare(800, 400, 1, 0, 0)).toEqual({ x: 200, y: 0, side: 400 });
    expect(cropSquare(800, 400, 1, 1, 0)).toEqual({ x: 400, y: 0, side: 400 });
    expect(cropSquare(800, 400, 2, -5, 1)).toEqual({ x: 0, y: 200, side: 200 });
  });
});

describe("links", () => {
  it("builds the checkout link in its member order", () => {
    const org = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    const co = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";
    expect(checkoutLink(org, co, false)).toBe(`ulo-drive://billing?organization=${org}&checkout=${co}`);
    expect(checkoutLink(org, co, true)).toBe(`ulo-drive://billing?organization=${org}&checkout=${co}&canceled=1`);
    expect(checkoutOutcome(true, "completed")).toBe("canceled");
    expect(checkoutOutcome(undefined, "completed")).toBe("completed");
    expect(checkoutOutcome(undefined, undefined)).toBe("pending");
  });

  it.each([
    ["#/reset-password#token=abc", "abc", "#/reset-password"],
    ["#/invite#token=a%2Bb&x=1", "a+b", "#/invite"],
    ["#/reset-password", null, "#/reset-password"],
    ["#/reset-password#other=1", null, "#/reset-password"],
  ])("%s holds the token %s", (hash, token, rest) => {
    expect(fragmentToken(hash)).toBe(token);
    expect(withoutToken(hash)).toBe(rest);
  });
});

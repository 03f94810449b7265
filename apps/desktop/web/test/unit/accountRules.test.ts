import { describe, expect, it } from "vitest";
import { checkDisplayName, checkPasswordChange, checkReset } from "../../src/account/accountRules";
import { checkSeats, checkoutLink, checkoutOutcome, money } from "../../src/account/billing";
import { checkNewEmail, dragCrop, showRecoveryCode } from "../../src/account/settingsRules";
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

describe("settings sections", () => {
  it.each([
    ["new@example.test", "old@example.test", undefined],
    ["  OLD@example.test ", "old@example.test", "accountSettings.email.same"],
    ["not-an-address", "old@example.test", "auth.validation.emailInvalid"],
  ])("a new address %j (now %s) gives %s", (email, current, key) => {
    expect(checkNewEmail(email, current)).toBe(key);
  });

  it.each([
    ["abcde12345", "abcde-12345"],
    ["abcde-12345", "abcde-12345"],
    ["abc", "abc"],
  ])("shows recovery code %s as %s", (code, shown) => {
    expect(showRecoveryCode(code)).toBe(shown);
  });

  it.each([
    ["", 3, "accountSettings.billing.seatsInvalid"],
    ["2.5", 1, "accountSettings.billing.seatsInvalid"],
    ["301", 1, "accountSettings.billing.seatsInvalid"],
    ["2", 3, "accountSettings.billing.seatsBelowMembers"],
    [" 3 ", 3, undefined],
    ["300", 3, undefined],
  ])("seats %j with %d members give %s", (text, members, key) => {
    expect(checkSeats(text, members)).toBe(key);
  });

  it("formats cents in the page's digits", () => {
    expect(money(1500, "USD", "en-US")).toBe("$15.00");
    expect(money(1500, "USD", "ar-EG")).toMatch(/١٥٫٠٠/);
  });
});

describe("moving the crop", () => {
  const wide = { width: 800, height: 400 };
  it("follows the pointer and stops at the image's edges", () => {
    // At zoom 1 the 400 px square of an 800 px image has 200 px of room each
    // side; a 256 px preview shows 400/256 source pixels per screen pixel.
    const left = dragCrop({ dx: 0, dy: 0 }, wide, 1, 256, 64, 0);
    expect(left.dx).toBeCloseTo(-0.5);
    expect(left.dy).toBe(0);
    expect(dragCrop(left, wide, 1, 256, 10_000, 0).dx).toBe(-1);
    expect(dragCrop(left, wide, 1, 256, -10_000, 0).dx).toBe(1);
  });

  it("moves vertically only once zoomed in, where there is room", () => {
    expect(dragCrop({ dx: 0, dy: 0 }, wide, 1, 256, 0, 50).dy).toBe(0);
    const zoomed = dragCrop({ dx: 0, dy: 0 }, wide, 2, 256, 0, -64);
    expect(zoomed.dy).toBeGreaterThan(0);
    const crop = cropSquare(800, 400, 2, zoomed.dx, zoomed.dy);
    expect(crop.y + crop.side).toBeLessThanOrEqual(400);
    expect(crop.y).toBeGreaterThan(100);
  });
});

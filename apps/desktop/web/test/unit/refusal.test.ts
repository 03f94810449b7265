import { describe, expect, it } from "vitest";
import { en } from "../../src/i18n/en";
import { refusalOf, refusalText } from "../../src/upload/refusal";

const t = (key: string) => key.split(".").reduce<unknown>((o, k) => (o as Record<string, unknown>)[k], en) as string;

describe("refusal texts", () => {
  it.each([
    [{ code: "file_type_blocked", reason: "hidden_extension", extension: "exe" }, "policy.refusal.hidden", { ext: "exe" }],
    [{ code: "file_type_blocked", reason: "executable_content" }, "policy.refusal.program", {}],
    [{ code: "file_type_blocked", reason: "not_allowed", extension: "psd" }, "policy.refusal.notAllowed", { ext: "psd" }],
    [{ code: "file_type_blocked", reason: "not_allowed" }, "policy.refusal.notAllowedNone", {}],
    [{ code: "file_type_too_large", extension: "mp4", maxBytes: 10 * 1024 * 1024 }, "policy.refusal.tooLargeExtension", { size: "10 MB", ext: "mp4" }],
    [{ code: "file_type_too_large", family: "videos", maxBytes: 1536 }, "policy.refusal.tooLargeFamily", { size: "1.5 KB", family: "videos" }],
    [{ code: "file_type_too_large" }, "policy.refusal.tooLargeAll", { size: "" }],
    [{ code: "file_type_blocked", extension: "bat" }, "policy.refusal.blocked", { ext: "bat" }],
    [{ code: "file_type_blocked", reason: 7, extension: 3 }, "policy.refusal.blockedFamily", {}],
  ])("%j → %s", (body, key, values) => {
    const refusal = refusalOf(body)!;
    expect(refusalText(refusal, "en", t)).toEqual({ key, values });
    expect(typeof t(key)).toBe("string");
  });

  it("reads only the two file-type codes", () => {
    expect(refusalOf({ code: "quota_exceeded", reason: "too_large" })).toBeUndefined();
    expect(refusalOf("file_type_blocked")).toBeUndefined();
  });
});

import { describe, expect, it } from "vitest";
import {
  createLinkBody, editLinkBody, editLinkForm, newLinkForm, offeredPermissions, signsOut, validateLink, type LinkForm, type PublicLink,
} from "../../src/sharing/linkForm";
import { addTypes, kRefusedTypes, togglePreset } from "../../src/sharing/requestTypes";
import {
  editRequestForm, localInput, newRequestForm, requestBody, shownSize, stateTone, uploaderLabel, validateRequest, type FileRequest,
} from "../../src/sharing/requestForm";
import { linkRoute, type ResolvedLink } from "../../src/sharing/shortLink";

const base = newLinkForm(undefined, new Set());
const form = (over: Partial<LinkForm>): LinkForm => ({ ...base, ...over });
const now = Date.parse("2026-12-16T12:00:00Z");

describe("public link validation", () => {
  it.each<[string, Partial<LinkForm>, string | null]>([
    ["edit, no password, never", { permission: "edit" }, "needsProtection"],
    ["edit with an hour", { permission: "edit", expiry: "hour" }, null],
    ["edit keeping an expiry", { permission: "edit", expiry: "keep" }, null],
    ["edit with a new password", { permission: "edit", password: "secret1" }, null],
    ["edit keeping the old password", { permission: "edit", hadPassword: true }, null],
    ["edit removing the old password", { permission: "edit", hadPassword: true, removePassword: true }, "needsProtection"],
    ["limit 0", { maxDownloads: "0" }, "invalidCap"],
    ["limit 1.5", { maxDownloads: "1.5" }, "invalidCap"],
    ["limit 1000001", { maxDownloads: "1000001" }, "invalidCap"],
    ["limit 1000000", { maxDownloads: "1000000" }, null],
    ["limit 1", { maxDownloads: "1" }, null],
    ["5-character password", { password: "abcde" }, "shortPassword"],
    ["6 emoji as password", { password: "😀😀😀😀😀😀" }, null],
    ["1000 code points of note", { message: "😀".repeat(1000) }, null],
    ["1001 characters of note", { privateNote: "a".repeat(1001) }, "noteTooLong"],
    ["note measured after trimming", { message: `  ${"a".repeat(1000)}  ` }, null],
  ])("%s", (_name, over, problem) => {
    expect(validateLink(form(over))).toBe(problem);
  });

  it("reports the first failure in order", () => {
    expect(validateLink(form({ permission: "edit", password: "abc", maxDownloads: "0", message: "a".repeat(1001) }))).toBe("shortPassword");
    expect(validateLink(form({ permission: "edit", maxDownloads: "0", message: "a".repeat(1001) }))).toBe("invalidCap");
    expect(validateLink(form({ permission: "edit", message: "a".repeat(1001) }))).toBe("noteTooLong");
  });
});

describe("link forms and bodies", () => {
  it("a new link follows the sharing defaults only where the plan allows", () => {
    const all = new Set(["linkExpiry", "linkEdit"]);
    expect(newLinkForm({ linkPermission: "download", linkExpiryDays: 7 }, all)).toMatchObject({ permission: "download", expiry: "week" });
    expect(newLinkForm({ linkPermission: "edit", linkExpiryDays: 30 }, new Set())).toMatchObject({ permission: "view", expiry: "never" });
    expect(offeredPermissions(new Set(), "edit")).toContain("edit");
    expect(offeredPermissions(new Set())).not.toContain("edit");
  });

  it("creating sends only what is set, trimmed", () => {
    expect(createLinkBody("n1", form({ message: "  hi  " }), now)).toEqual({ nodeId: "n1", permission: "view", message: "hi" });
    expect(createLinkBody("n1", form({ password: "secret1", expiry: "hour", maxDownloads: "5" }), now)).toEqual({
      nodeId: "n1", permission: "view", password: "secret1", expiresAt: "2026-12-16T13:00:00.000Z", maxDownloads: 5,
    });
  });

  const link: PublicLink = { id: "s1", nodeId: "n1", permission: "view", hasPassword: true, expiresAt: "2027-01-01T00:00:00Z", maxDownloads: 3, message: "m" };

  it("editing sends nulls for none, keeps the expiry and removes a password only when asked", () => {
    const edit = editLinkForm(link);
    expect(edit).toMatchObject({ expiry: "keep", maxDownloads: "3", hadPassword: true });
    expect(editLinkBody({ ...edit, maxDownloads: "" }, link, now)).toEqual({ permission: "view", expiresAt: "2027-01-01T00:00:00Z", maxDownloads: null, message: "m", privateNote: "" });
    expect(editLinkBody({ ...edit, expiry: "never", removePassword: true, resetDownloads: true }, link, now)).toMatchObject({ expiresAt: null, removePassword: true, resetDownloads: true });
    expect(editLinkBody({ ...edit, password: "newpass", removePassword: true }, link, now)).not.toHaveProperty("removePassword");
  });

  it.each<[string, PublicLink, Partial<LinkForm>, boolean]>([
    ["nothing of the three changed", link, {}, false],
    ["only the notes and limit changed", link, { message: "new", maxDownloads: "9" }, false],
    ["never on a link without expiry", { ...link, expiresAt: null }, {}, false],
    ["permission changed", link, { permission: "download" }, true],
    ["new password", link, { password: "secret1" }, true],
    ["password removed", link, { removePassword: true }, true],
    ["expiry removed", link, { expiry: "never" }, true],
    ["expiry set to a day", link, { expiry: "day" }, true],
  ])("sign-out warning: %s", (_name, l, over, warns) => {
    expect(signsOut({ ...editLinkForm(l), ...over }, l)).toBe(warns);
  });
});

describe("file request extensions", () => {
  it("splits at spaces, commas, Arabic commas and semicolons and refuses the dangerous ones", () => {
    const r = addTypes([], "EXE, .PDF; docx");
    expect(r.added).toEqual(["pdf", "docx"]);
    expect(r.refused).toEqual(["exe"]);
    expect(r.types).toEqual(["pdf", "docx"]);
    expect(addTypes(["pdf"], "..Md،png  pdf toolongextension a/b").types).toEqual(["pdf", "md", "png"]);
    expect(addTypes([], "toolongextension a/b").invalid).toEqual(["toolongextension", "a/b"]);
  });

  it("never admits any of the always-refused extensions", () => {
    expect(kRefusedTypes.size).toBe(29);
    const r = addTypes([], [...kRefusedTypes].map((e) => `.${e.toUpperCase()}`).join(" "));
    expect(r.types).toEqual([]);
    expect(new Set(r.refused)).toEqual(kRefusedTypes);
  });

  it("stops at 50 extensions", () => {
    const many = Array.from({ length: 50 }, (_, i) => `x${i}`);
    expect(addTypes(many, "pdf").overflow).toEqual(["pdf"]);
  });

  it("presets add a whole group, and remove it when all of it is there", () => {
    const added = togglePreset(["pdf", "jpg"], "images");
    expect(added.filter((e) => e === "jpg")).toHaveLength(1);
    expect(added).toContain("svg");
    expect(togglePreset(added, "images")).toEqual(["pdf"]);
  });
});

describe("file request form", () => {
  const ctx = { nowMs: Date.now(), largestFile: 2 * 1_073_741_824 };
  const valid = newRequestForm("Reports");
  const fields = (over: Partial<typeof valid>, c: Parameters<typeof validateRequest>[1] = ctx) => validateRequest({ ...valid, ...over }, c).map((p) => p.field);
  const past = localInput(new Date(Date.now() - 3_600_000).toISOString());
  const future = localInput(new Date(Date.now() + 86_400_000).toISOString());

  it("defaults from the folder's name, cut to 120 characters", () => {
    expect(newRequestForm("é".repeat(130)).title).toBe("é".repeat(120));
    expect(valid).toMatchObject({ destination: "folder", maxFileSizeUnit: "MB", maxTotalSizeUnit: "GB", uploaderName: "required", uploaderEmail: "optional" });
    expect(fields({})).toEqual([]);
  });

  it.each<[string, Partial<typeof valid>, string[]]>([
    ["empty title", { title: "  " }, ["title"]],
    ["121-character title", { title: "a".repeat(121) }, ["title"]],
    ["2001-character message", { message: "a".repeat(2001) }, ["message"]],
    ["5-character password", { password: "12345" }, ["password"]],
    ["future expiry", { expires: future }, []],
    ["past expiry", { expires: past }, ["expires"]],
    ["0 files", { maxFiles: "0" }, ["maxFiles"]],
    ["100000 files", { maxFiles: "100000" }, []],
    ["100001 files", { maxFiles: "100001" }, ["maxFiles"]],
    ["501 per upload", { maxFilesPerUpload: "501" }, ["maxFilesPerUpload"]],
    ["2.5 per upload", { maxFilesPerUpload: "2.5" }, ["maxFilesPerUpload"]],
    ["2 GB file", { maxFileSize: "2", maxFileSizeUnit: "GB" }, []],
    ["2049 MB file", { maxFileSize: "2049" }, ["maxFileSize"]],
    ["0 total", { maxTotalSize: "0" }, ["maxTotalSize"]],
    ["51 types", { types: Array.from({ length: 51 }, (_, i) => `t${i}`) }, ["types"]],
    ["21 recipients", { recipients: Array.from({ length: 21 }, (_, i) => `u${i}`) }, ["recipients"]],
  ])("%s", (_name, over, problems) => {
    expect(fields(over)).toEqual(problems);
  });

  it.each<[string, Partial<typeof valid>, ReadonlyArray<"expires" | "deadline">]>([
    ["expiry typed in part, no value", { expires: "" }, ["expires"]],
    ["expiry retyped in part, the last whole value kept", { expires: future }, ["expires"]],
    ["deadline typed in part", { deadline: "" }, ["deadline"]],
  ])("a time %s is invalid, not left out", (_name, over, halfTyped) => {
    expect(validateRequest({ ...valid, ...over }, { ...ctx, halfTyped })).toEqual(halfTyped.map((field) => ({ field, problem: "invalid" })));
  });

  it("names the plan's largest file when the maximum is above it", () => {
    expect(validateRequest({ ...valid, maxFileSize: "3", maxFileSizeUnit: "GB" }, ctx)).toEqual([{ field: "maxFileSize", problem: "aboveLargest", largest: 2 * 1_073_741_824 }]);
  });

  it("a past expiry passes only when it is the request's unchanged one, and is sent as stored", () => {
    const stored: FileRequest = { id: "r", namespaceId: "ns", folderId: "f", title: "T", state: "expired", expiresAt: new Date(Date.now() - 3_600_000).toISOString() };
    const edit = editRequestForm(stored);
    expect(validateRequest(edit, { ...ctx, currentExpires: localInput(stored.expiresAt) })).toEqual([]);
    expect(requestBody(edit, { editing: stored }).expiresAt).toBe(stored.expiresAt);
    const earlier = localInput(new Date(Date.now() - 7_200_000).toISOString());
    expect(fields({ ...edit, expires: earlier }, { ...ctx, currentExpires: localInput(stored.expiresAt) })).toEqual(["expires"]);
  });

  it("sends sizes in bytes and shows stored ones in GB when whole, else MB", () => {
    const body = requestBody({ ...valid, maxFileSize: "1.5", maxTotalSize: "2" }, { folderId: "f" });
    expect(body).toMatchObject({ folderId: "f", maxFileSize: 1_572_864, maxTotalSize: 2_147_483_648, maxFiles: null });
    expect(shownSize(2_147_483_648)).toEqual({ value: "2", unit: "GB" });
    expect(shownSize(1_500_000)).toEqual({ value: "1.43", unit: "MB" });
    expect(requestBody({ ...editRequestForm({ id: "r", namespaceId: "n", folderId: "f", title: "T", state: "open", hasPassword: true }), removePassword: true }, {
      editing: { id: "r", namespaceId: "n", folderId: "f", title: "T", state: "open", hasPassword: true },
    })).toMatchObject({ removePassword: true });
  });

  it.each([["open", "success"], ["closed", "neutral"], ["full", "neutral"], ["expired", "warning"], ["plan", "warning"], ["folder_trashed", "danger"], ["no_access", "danger"]])(
    "state %s has the %s tone", (state, tone) => expect(stateTone(state)).toBe(tone),
  );
});

describe("short link resolution", () => {
  const ns = "11111111-1111-4111-8111-111111111111";
  const at = (over: Partial<ResolvedLink>): ResolvedLink => ({ organizationId: "o", namespaceId: ns, nodeId: "file", kind: "file", parentId: "folder", member: true, ...over });
  it.each<[string, ResolvedLink, boolean, unknown]>([
    ["comments for a member", at({}), true, { name: "sharedItem", namespaceId: ns, rootId: "file", comments: true }],
    ["a file under a shared folder, not a member", at({ member: false, sharedRootId: "root" }), false, { name: "sharedItem", namespaceId: ns, rootId: "root", nodeId: "file", preview: true }],
    ["the shared folder itself", at({ member: false, kind: "folder", nodeId: "root", sharedRootId: "root" }), true, { name: "sharedItem", namespaceId: ns, rootId: "root", comments: true }],
    ["the drive itself", at({ kind: "folder", parentId: null }), false, { name: "files", drive: ns }],
    ["an archived folder", at({ kind: "folder", nodeId: "sub", archived: true }), false, { name: "files", nodeId: "sub", drive: ns, archived: true }],
    ["a file in a folder", at({}), false, { name: "files", nodeId: "folder", drive: ns, select: "file", preview: "file" }],
    ["a file at the drive root", at({ parentId: ns }), false, { name: "files", drive: ns, select: "file", preview: "file" }],
  ])("%s", (_name, link, comments, route) => {
    expect(linkRoute(link, comments, ns)).toEqual(route);
  });
});

describe("who sent a received file", () => {
  it.each<[string, { uploaderName?: string; uploaderEmail?: string }, string | null]>([
    ["the name given", { uploaderName: " Cleo ", uploaderEmail: "cleo@example.test" }, "Cleo"],
    ["the e-mail without a name", { uploaderName: "  ", uploaderEmail: "cleo@example.test" }, "cleo@example.test"],
    ["someone when neither was asked", {}, null],
  ])("%s", (_, file, label) => expect(uploaderLabel(file)).toBe(label));
});

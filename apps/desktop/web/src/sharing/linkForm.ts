// The public-link section of the share dialog: the form a new or an edited
// link starts from, its validation (first failure wins), the bodies sent to
// the service and whether an edit signs visitors out. Pure; any thread.
export type LinkPermission = "view" | "download" | "edit";
export type LinkExpiry = "never" | "hour" | "day" | "week" | "month" | "keep";
export type LinkFeature = "passwordLinks" | "linkExpiry" | "linkMaxDownloads" | "linkNotes" | "linkEdit";
export type LinkProblem = "shortPassword" | "invalidCap" | "noteTooLong" | "needsProtection";

export interface LinkForm {
  permission: LinkPermission;
  password: string;
  hadPassword: boolean;
  removePassword: boolean;
  expiry: LinkExpiry;
  maxDownloads: string;
  resetDownloads: boolean;
  message: string;
  privateNote: string;
}

// A link as the service lists it.
export interface PublicLink {
  id: string;
  nodeId: string;
  permission: LinkPermission;
  hasPassword?: boolean;
  expiresAt?: string | null;
  maxDownloads?: number | null;
  downloads?: number;
  message?: string | null;
  privateNote?: string | null;
  url?: string;
}

export interface SharingDefaults {
  linkPermission?: LinkPermission;
  linkExpiryDays?: number;
}

export const kExpiryHours: Record<Exclude<LinkExpiry, "never" | "keep">, number> = { hour: 1, day: 24, week: 168, month: 720 };
const kExpiryByDays: Record<number, LinkExpiry> = { 0: "never", 1: "day", 7: "week", 30: "month" };
export const kMaxDownloads = 1_000_000;
export const kMinPassword = 6;
export const kMaxNote = 1000;

export const codePoints = (text: string) => [...text].length;

export function newLinkForm(defaults: SharingDefaults | undefined, features: ReadonlySet<string>): LinkForm {
  const days = defaults?.linkExpiryDays;
  const expiry = features.has("linkExpiry") && days !== undefined ? (kExpiryByDays[days] ?? "never") : "never";
  const wanted = defaults?.linkPermission ?? "view";
  const permission = wanted === "edit" && !features.has("linkEdit") ? "view" : wanted;
  return { permission, password: "", hadPassword: false, removePassword: false, expiry, maxDownloads: "", resetDownloads: false, message: "", privateNote: "" };
}

export function editLinkForm(link: PublicLink): LinkForm {
  return {
    permission: link.permission,
    password: "",
    hadPassword: Boolean(link.hasPassword),
    removePassword: false,
    expiry: link.expiresAt ? "keep" : "never",
    maxDownloads: link.maxDownloads == null ? "" : String(link.maxDownloads),
    resetDownloads: false,
    message: link.message ?? "",
    privateNote: link.privateNote ?? "",
  };
}

// The permissions the dialog offers: "edit" only when the plan allows it or
// the link already has it.
export function offeredPermissions(features: ReadonlySet<string>, current?: LinkPermission): LinkPermission[] {
  return features.has("linkEdit") || current === "edit" ? ["view", "download", "edit"] : ["view", "download"];
}

function capOf(text: string): number | null | "invalid" {
  const t = text.trim();
  if (t === "") return null;
  if (!/^\d+$/.test(t)) return "invalid";
  const n = Number(t);
  return n >= 1 && n <= kMaxDownloads ? n : "invalid";
}

export function validateLink(form: LinkForm): LinkProblem | null {
  if (form.password !== "" && codePoints(form.password) < kMinPassword) return "shortPassword";
  if (capOf(form.maxDownloads) === "invalid") return "invalidCap";
  if (codePoints(form.message.trim()) > kMaxNote || codePoints(form.privateNote.trim()) > kMaxNote) return "noteTooLong";
  const protectedByPassword = form.password !== "" || (form.hadPassword && !form.removePassword);
  if (form.permission === "edit" && !protectedByPassword && form.expiry === "never") return "needsProtection";
  return null;
}

// The RFC 3339 time the expiry choice sends; null for "never".
export function expiresAt(expiry: LinkExpiry, nowMs: number, current?: string | null): string | null {
  if (expiry === "never") return null;
  if (expiry === "keep") return current ?? null;
  return new Date(nowMs + kExpiryHours[expiry] * 3_600_000).toISOString();
}

export function createLinkBody(nodeId: string, form: LinkForm, nowMs: number): Record<string, unknown> {
  const body: Record<string, unknown> = { nodeId, permission: form.permission };
  if (form.password !== "") body.password = form.password;
  const expires = expiresAt(form.expiry, nowMs);
  if (expires) body.expiresAt = expires;
  const cap = capOf(form.maxDownloads);
  if (typeof cap === "number") body.maxDownloads = cap;
  if (form.message.trim()) body.message = form.message.trim();
  if (form.privateNote.trim()) body.privateNote = form.privateNote.trim();
  return body;
}

export function editLinkBody(form: LinkForm, link: PublicLink, nowMs: number): Record<string, unknown> {
  const cap = capOf(form.maxDownloads);
  const body: Record<string, unknown> = {
    permission: form.permission,
    expiresAt: expiresAt(form.expiry, nowMs, link.expiresAt),
    maxDownloads: typeof cap === "number" ? cap : null,
    message: form.message.trim(),
    privateNote: form.privateNote.trim(),
  };
  if (form.password !== "") body.password = form.password;
  else if (form.hadPassword && form.removePassword) body.removePassword = true;
  if (form.resetDownloads) body.resetDownloads = true;
  return body;
}

// Whether saving the edit signs out visitors who already opened the link.
export function signsOut(form: LinkForm, link: PublicLink): boolean {
  if (form.permission !== link.permission) return true;
  if (form.password !== "") return true;
  if (form.hadPassword && form.removePassword) return true;
  if (form.expiry === "keep") return false;
  return !(form.expiry === "never" && !link.expiresAt);
}

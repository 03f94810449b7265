// The file request form: its defaults, the rules of each field (problems
// by field, shown beside it) and the body sent to the service. Dates are
// the local "YYYY-MM-DDTHH:mm" of a date-time input. Pure; any thread.
import { codePoints } from "./linkForm";
import { kMaxTypes } from "./requestTypes";

export type SizeUnit = "MB" | "GB";
export type Ask = "off" | "optional" | "required";
export const kUnitBytes: Record<SizeUnit, number> = { MB: 1_048_576, GB: 1_073_741_824 };

export interface RequestForm {
  title: string;
  message: string;
  destination: "folder" | "dated";
  password: string;
  removePassword: boolean;
  expires: string;
  deadline: string;
  maxFiles: string;
  maxFilesPerUpload: string;
  maxFileSize: string;
  maxFileSizeUnit: SizeUnit;
  maxTotalSize: string;
  maxTotalSizeUnit: SizeUnit;
  types: string[];
  uploaderName: Ask;
  uploaderEmail: Ask;
  recipients: string[];
}

// A request as the service lists it.
export interface FileRequest {
  id: string;
  namespaceId: string;
  folderId: string;
  folderName?: string;
  title: string;
  message?: string;
  destination?: "folder" | "dated";
  hasPassword?: boolean;
  expiresAt?: string | null;
  deadline?: string | null;
  maxFiles?: number | null;
  maxFilesPerUpload?: number | null;
  maxFileSize?: number | null;
  maxTotalSize?: number | null;
  allowedTypes?: string[];
  uploaderName?: Ask;
  uploaderEmail?: Ask;
  recipients?: string[];
  state: RequestState;
  url?: string;
  creatorName?: string;
  fileCount?: number;
  totalSize?: number;
  lastUploadAt?: string | null;
}

export const kRequestStates = ["open", "closed", "full", "expired", "folder_trashed", "no_access", "plan"] as const;
export type RequestState = (typeof kRequestStates)[number];
export type Tone = "success" | "neutral" | "warning" | "danger";

export function stateTone(state: string): Tone {
  if (state === "open") return "success";
  if (state === "closed" || state === "full") return "neutral";
  if (state === "expired" || state === "plan") return "warning";
  return "danger";
}

export const stateHasHint = (state: string) => ["full", "folder_trashed", "no_access", "plan"].includes(state);

export const kMaxTitle = 120;
export const kMaxMessage = 2000;
export const kMaxFiles = 100_000;
export const kMaxFilesPerUpload = 500;
export const kMaxRecipients = 20;

export function newRequestForm(folderName: string): RequestForm {
  return {
    title: [...folderName].slice(0, kMaxTitle).join(""), message: "", destination: "folder", password: "", removePassword: false,
    expires: "", deadline: "", maxFiles: "", maxFilesPerUpload: "", maxFileSize: "", maxFileSizeUnit: "MB", maxTotalSize: "",
    maxTotalSizeUnit: "GB", types: [], uploaderName: "required", uploaderEmail: "optional", recipients: [],
  };
}

// The local date-time input value of an instant.
export function localInput(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

// A stored size as the form shows it: whole gigabytes in GB, else MB with
// at most two decimals.
export function shownSize(bytes: number | null | undefined): { value: string; unit: SizeUnit } | null {
  if (bytes == null) return null;
  if (bytes > 0 && bytes % kUnitBytes.GB === 0) return { value: String(bytes / kUnitBytes.GB), unit: "GB" };
  return { value: String(Math.round((bytes / kUnitBytes.MB) * 100) / 100), unit: "MB" };
}

export function editRequestForm(r: FileRequest): RequestForm {
  const file = shownSize(r.maxFileSize);
  const total = shownSize(r.maxTotalSize);
  return {
    title: r.title, message: r.message ?? "", destination: r.destination ?? "folder", password: "", removePassword: false,
    expires: localInput(r.expiresAt), deadline: localInput(r.deadline), maxFiles: r.maxFiles == null ? "" : String(r.maxFiles),
    maxFilesPerUpload: r.maxFilesPerUpload == null ? "" : String(r.maxFilesPerUpload), maxFileSize: file?.value ?? "",
    maxFileSizeUnit: file?.unit ?? "MB", maxTotalSize: total?.value ?? "", maxTotalSizeUnit: total?.unit ?? "GB",
    types: [...(r.allowedTypes ?? [])], uploaderName: r.uploaderName ?? "required", uploaderEmail: r.uploaderEmail ?? "optional",
    recipients: [...(r.recipients ?? [])],
  };
}

export type RequestProblem =
  | { field: "title"; problem: "required" | "tooLong" }
  | { field: "message"; problem: "tooLong" }
  | { field: "password"; problem: "shortPassword" }
  | { field: "expires"; problem: "past" | "invalid" }
  | { field: "deadline"; problem: "invalid" }
  | { field: "maxFiles" | "maxFilesPerUpload"; problem: "wholeNumber"; max: number }
  | { field: "maxFileSize"; problem: "positive" }
  | { field: "maxFileSize"; problem: "aboveLargest"; largest: number }
  | { field: "maxTotalSize"; problem: "positive" }
  | { field: "types"; problem: "tooMany" }
  | { field: "recipients"; problem: "tooMany" };

export interface RequestContext {
  nowMs: number;
  // The plan's largest file in bytes; none: no plan limit.
  largestFile?: number | null;
  // The request's stored expiry when editing, as a local input value.
  currentExpires?: string;
  // The time fields typed only in part: not a valid time, whatever their value.
  halfTyped?: ReadonlyArray<"expires" | "deadline">;
}

function localMs(value: string): number | null {
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2})?$/.test(value)) return null;
  const ms = new Date(value).getTime();
  return Number.isNaN(ms) ? null : ms;
}

function wholeNumber(text: string, max: number): number | null | "invalid" {
  const t = text.trim();
  if (t === "") return null;
  if (!/^\d+$/.test(t)) return "invalid";
  const n = Number(t);
  return n >= 1 && n <= max ? n : "invalid";
}

// Bytes of a typed size (rounded), null when empty, "invalid" when not a
// positive number.
export function sizeBytes(text: string, unit: SizeUnit): number | null | "invalid" {
  const t = text.trim();
  if (t === "") return null;
  if (!/^\d+(\.\d+)?$/.test(t) && !/^\.\d+$/.test(t)) return "invalid";
  const bytes = Math.round(Number(t) * kUnitBytes[unit]);
  return bytes > 0 ? bytes : "invalid";
}

export function validateRequest(form: RequestForm, ctx: RequestContext): RequestProblem[] {
  const out: RequestProblem[] = [];
  const title = form.title.trim();
  if (title === "") out.push({ field: "title", problem: "required" });
  else if (codePoints(title) > kMaxTitle) out.push({ field: "title", problem: "tooLong" });
  if (codePoints(form.message.trim()) > kMaxMessage) out.push({ field: "message", problem: "tooLong" });
  if (form.password !== "" && codePoints(form.password) < 6) out.push({ field: "password", problem: "shortPassword" });
  const half = ctx.halfTyped ?? [];
  if (half.includes("expires")) out.push({ field: "expires", problem: "invalid" });
  else if (form.expires !== "") {
    const ms = localMs(form.expires);
    if (ms === null) out.push({ field: "expires", problem: "invalid" });
    else if (ms <= ctx.nowMs && form.expires !== ctx.currentExpires) out.push({ field: "expires", problem: "past" });
  }
  if (half.includes("deadline") || (form.deadline !== "" && localMs(form.deadline) === null)) out.push({ field: "deadline", problem: "invalid" });
  if (wholeNumber(form.maxFiles, kMaxFiles) === "invalid") out.push({ field: "maxFiles", problem: "wholeNumber", max: kMaxFiles });
  if (wholeNumber(form.maxFilesPerUpload, kMaxFilesPerUpload) === "invalid")
    out.push({ field: "maxFilesPerUpload", problem: "wholeNumber", max: kMaxFilesPerUpload });
  const file = sizeBytes(form.maxFileSize, form.maxFileSizeUnit);
  if (file === "invalid") out.push({ field: "maxFileSize", problem: "positive" });
  else if (file !== null && ctx.largestFile != null && file > ctx.largestFile) out.push({ field: "maxFileSize", problem: "aboveLargest", largest: ctx.largestFile });
  if (sizeBytes(form.maxTotalSize, form.maxTotalSizeUnit) === "invalid") out.push({ field: "maxTotalSize", problem: "positive" });
  if (form.types.length > kMaxTypes) out.push({ field: "types", problem: "tooMany" });
  if (form.recipients.length > kMaxRecipients) out.push({ field: "recipients", problem: "tooMany" });
  return out;
}

const isoOf = (local: string) => (local === "" ? null : new Date(local).toISOString());
const numberOf = (v: number | null | "invalid") => (typeof v === "number" ? v : null);

// The body of a create (with the folder) or an edit of a stored request;
// only valid forms are sent.
export function requestBody(form: RequestForm, target: { folderId: string } | { editing: FileRequest }): Record<string, unknown> {
  const body: Record<string, unknown> = {
    title: form.title.trim(),
    message: form.message.trim(),
    destination: form.destination,
    expiresAt: isoOf(form.expires),
    deadline: isoOf(form.deadline),
    maxFiles: numberOf(wholeNumber(form.maxFiles, kMaxFiles)),
    maxFilesPerUpload: numberOf(wholeNumber(form.maxFilesPerUpload, kMaxFilesPerUpload)),
    maxFileSize: numberOf(sizeBytes(form.maxFileSize, form.maxFileSizeUnit)),
    maxTotalSize: numberOf(sizeBytes(form.maxTotalSize, form.maxTotalSizeUnit)),
    allowedTypes: form.types,
    uploaderName: form.uploaderName,
    uploaderEmail: form.uploaderEmail,
    recipients: form.recipients,
  };
  if ("folderId" in target) {
    body.folderId = target.folderId;
    if (form.password !== "") body.password = form.password;
  } else {
    // An untouched expiry keeps the stored instant, seconds and all.
    if (target.editing.expiresAt && form.expires === localInput(target.editing.expiresAt)) body.expiresAt = target.editing.expiresAt;
    if (form.password !== "") body.password = form.password;
    else if (target.editing.hasPassword && form.removePassword) body.removePassword = true;
  }
  return body;
}

// A file received through a request, as the service lists it.
export interface ReceivedFile {
  nodeId: string;
  name: string;
  size: number;
  uploaderName?: string;
  uploaderEmail?: string;
  receivedAt: string;
  late?: boolean;
  trashed?: boolean;
}

// Who sent a received file: the name given, else the e-mail, else null
// (the screen's "someone").
export function uploaderLabel(file: Pick<ReceivedFile, "uploaderName" | "uploaderEmail">): string | null {
  const name = file.uploaderName?.trim();
  if (name) return name;
  const email = file.uploaderEmail?.trim();
  return email ? email : null;
}

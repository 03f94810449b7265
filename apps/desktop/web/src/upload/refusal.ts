// The organization's file-type refusals of an upload: the record read from
// the error body, and the text shown for it.
import { formatBytes, type Language } from "../format/format";

export interface Refusal {
  code: "file_type_blocked" | "file_type_too_large";
  reason: string;
  scope?: string;
  extension: string;
  family?: string;
  maxBytes?: number;
  name?: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : undefined);

export function refusalOf(body: unknown): Refusal | undefined {
  if (body === null || typeof body !== "object" || Array.isArray(body)) return undefined;
  const b = body as Record<string, unknown>;
  if (b.code !== "file_type_blocked" && b.code !== "file_type_too_large") return undefined;
  const refusal: Refusal = {
    code: b.code,
    reason: text(b.reason) ?? (b.code === "file_type_too_large" ? "too_large" : "blocked"),
    extension: text(b.extension) ?? "",
  };
  const scope = text(b.scope);
  const family = text(b.family);
  const name = text(b.name);
  if (scope !== undefined) refusal.scope = scope;
  if (family !== undefined) refusal.family = family;
  if (name !== undefined) refusal.name = name;
  if (typeof b.maxBytes === "number") refusal.maxBytes = b.maxBytes;
  return refusal;
}

// The text key and values; "{{family}}" is filled with the translated
// family name by the caller's `t`.
export function refusalText(
  refusal: Refusal,
  lang: Language,
  t: (key: string) => string,
): { key: string; values: Record<string, string> } {
  const ext = refusal.extension;
  const size = refusal.maxBytes ? formatBytes(lang, refusal.maxBytes) : "";
  const family = refusal.family ? t(`policy.familiesLower.${refusal.family}`) : "";
  switch (refusal.reason) {
    case "hidden_extension":
      return { key: "policy.refusal.hidden", values: { ext } };
    case "executable_content":
      return { key: "policy.refusal.program", values: {} };
    case "not_allowed":
      return ext ? { key: "policy.refusal.notAllowed", values: { ext } } : { key: "policy.refusal.notAllowedNone", values: {} };
    case "too_large":
      if (ext) return { key: "policy.refusal.tooLargeExtension", values: { size, ext } };
      if (refusal.family) return { key: "policy.refusal.tooLargeFamily", values: { size, family } };
      return { key: "policy.refusal.tooLargeAll", values: { size } };
    default:
      return ext ? { key: "policy.refusal.blocked", values: { ext } } : { key: "policy.refusal.blockedFamily", values: {} };
  }
}

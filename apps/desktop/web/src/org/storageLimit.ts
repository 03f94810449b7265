// A member's storage limit typed in GB: Arabic-Indic digits and the Arabic
// or Latin decimal comma are read as ASCII; the limit is sent in bytes.
export const kGiB = 1_073_741_824;
export const kMinLimit = 1_048_576;

export type LimitCheck = { ok: true; bytes: number } | { ok: false; key: string };

export function asciiNumber(text: string): string {
  return text
    .trim()
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u066B\u060C,]/g, ".");
}

// `planMax` is the plan's largest limit in bytes, -1 when unlimited.
export function parseLimit(text: string, planMax: number): LimitCheck {
  const plain = asciiNumber(text);
  if (!/^\d+(\.\d+)?$/.test(plain)) return { ok: false, key: "pages.organization.limit.invalid" };
  const bytes = Math.round(Number(plain) * kGiB);
  if (bytes < kMinLimit) return { ok: false, key: "pages.organization.limit.tooSmall" };
  if (planMax !== -1 && bytes > planMax) return { ok: false, key: "pages.organization.limit.tooLarge" };
  return { ok: true, bytes };
}

// A stored limit in GB, rounded to three decimals.
export function limitInGb(bytes: number): number {
  return Math.round((bytes / kGiB) * 1000) / 1000;
}

// The staff console's form rules: grants and overrides end at a time in the
// future, an override key and value, a suspension's reason, a rollout's key
// and percentage.
export const kGrantPlans = ["free", "personal", "team", "business"] as const;
export const kReportActions = ["dismiss", "disable_link", "remove_content", "suspend_organization"] as const;

// A local date-time ("2024-03-01T09:30") that lies after `now`, as an ISO time, or the key of
// the problem.
export function futureEnd(value: string, now: number): { endsAt: string } | { problem: string } {
  const at = Date.parse(value);
  if (value.trim() === "" || Number.isNaN(at)) return { problem: "platformConsole.endRequired" };
  if (at <= now) return { problem: "platformConsole.endPast" };
  return { endsAt: new Date(at).toISOString() };
}

export const kKeyPattern = /^[a-z0-9_.]{1,64}$/;

// An override's value as typed: JSON when it reads as JSON (numbers, true,
// false, null, quoted text, lists, objects), else the text itself.
export function overrideValue(typed: string): unknown {
  const t = typed.trim();
  try {
    return JSON.parse(t) as unknown;
  } catch {
    return t;
  }
}

export function checkOverride(key: string, value: string): string | undefined {
  if (!kKeyPattern.test(key.trim())) return "platformConsole.keyInvalid";
  if (value.trim() === "") return "platformConsole.valueRequired";
  return undefined;
}

// A whole number 0 to 100, from ASCII or Arabic-Indic digits.
export function parsePercent(typed: string): number | null {
  const ascii = typed.trim().replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
  if (!/^\d{1,3}$/.test(ascii)) return null;
  const n = Number(ascii);
  return n <= 100 ? n : null;
}

export function checkReason(reason: string): string | undefined {
  return reason.trim() === "" ? "platformConsole.reasonRequired" : undefined;
}

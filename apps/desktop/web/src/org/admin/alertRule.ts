// The audit alert rule form: kind, threshold, window, cool-down and
// recipients. Numbers may be typed in Arabic-Indic digits; recipients are
// split at white space, ",", "،" and ";", lowercased and kept once each.
import { asciiNumber } from "../storageLimit";

export const kRuleKinds = ["failed_sign_ins", "mass_download", "sharing_spike", "admin_change"] as const;
export const kThreshold = { min: 1, max: 1000 } as const;
export const kWindowMinutes = { min: 5, max: 1440 } as const;
export const kCooldownMinutes = { min: 0, max: 1440 } as const;
export const kMaxRecipients = 20;

export interface RuleForm {
  kind: string;
  threshold: string;
  windowMinutes: string;
  cooldownMinutes: string;
  recipients: string;
}

export interface RuleBody {
  kind: string;
  threshold: number;
  windowMinutes: number;
  cooldownMinutes: number;
  recipients: string[];
}

export type RuleCheck = { ok: true; body: RuleBody } | { ok: false; field: keyof RuleForm; key: string };

function whole(text: string, range: { min: number; max: number }): number | null {
  const plain = asciiNumber(text);
  if (!/^\d{1,6}$/.test(plain)) return null;
  const n = Number(plain);
  return n >= range.min && n <= range.max ? n : null;
}

const kEmail = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function splitRecipients(text: string): string[] {
  const seen = new Set<string>();
  for (const part of text.split(/[\s,\u060C;]+/)) if (part !== "") seen.add(part.toLowerCase());
  return [...seen];
}

export function checkRule(form: RuleForm): RuleCheck {
  if (!(kRuleKinds as readonly string[]).includes(form.kind)) return { ok: false, field: "kind", key: "auditAlerts.invalid.kind" };
  const threshold = whole(form.threshold, kThreshold);
  if (threshold === null) return { ok: false, field: "threshold", key: "auditAlerts.invalid.threshold" };
  const windowMinutes = whole(form.windowMinutes, kWindowMinutes);
  if (windowMinutes === null) return { ok: false, field: "windowMinutes", key: "auditAlerts.invalid.window" };
  const cooldownMinutes = whole(form.cooldownMinutes, kCooldownMinutes);
  if (cooldownMinutes === null) return { ok: false, field: "cooldownMinutes", key: "auditAlerts.invalid.cooldown" };
  const recipients = splitRecipients(form.recipients);
  if (recipients.length === 0 || recipients.length > kMaxRecipients || !recipients.every((r) => kEmail.test(r)))
    return { ok: false, field: "recipients", key: "auditAlerts.invalid.recipients" };
  return { ok: true, body: { kind: form.kind, threshold, windowMinutes, cooldownMinutes, recipients } };
}

// A stored rule as the form shows it for editing.
export function formOf(rule: RuleBody): RuleForm {
  return {
    kind: rule.kind,
    threshold: String(rule.threshold),
    windowMinutes: String(rule.windowMinutes),
    cooldownMinutes: String(rule.cooldownMinutes),
    recipients: rule.recipients.join(", "),
  };
}

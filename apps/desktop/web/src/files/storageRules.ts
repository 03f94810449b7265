// Rules of the storage card: which usage it shows (the member's own when
// the member has a limit of their own, else the organization's), the
// meter's tone and the warning badge.
import type { Usage } from "../state/queries/home";

export type { Usage };

export function shownUsage(member: Usage | undefined, organization: Usage | undefined): Usage | undefined {
  if (member?.scope === "member" && member.limit !== undefined && member.limit !== -1) return member;
  return organization;
}

export type MeterTone = "normal" | "warning" | "warningDanger" | "danger";

// The fill turns to warning at 80 %, to a mix at 90 % and to danger at
// 100 %; an unlimited (-1) or unknown limit stays normal.
export function meterTone(used: number, limit: number): MeterTone {
  if (!(limit > 0)) return "normal";
  const share = used / limit;
  if (share >= 1) return "danger";
  if (share >= 0.9) return "warningDanger";
  if (share >= 0.8) return "warning";
  return "normal";
}

// The badge for a warning level above 0: danger at 100, else warning.
export function warningBadge(level: number | undefined): "warning" | "danger" | null {
  if (level === undefined || !(level > 0)) return null;
  return level >= 100 ? "danger" : "warning";
}

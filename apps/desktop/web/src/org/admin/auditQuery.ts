// The audit log's filters as the query of GET .../audit and its export.
// Empty filters are left out; the time range is two local date-times
// ("YYYY-MM-DDTHH:MM", as the inputs give them) sent as instants; a range
// that ends before it starts, or an IP filter that is no address, is refused
// with the key to show.
import { parseAddress } from "../allowlist";

export const kAuditPage = 50;

export interface AuditFilters {
  from: string;
  to: string;
  actor: string;
  group: string;
  action: string;
  outcome: string;
  ip: string;
}

export const kNoFilters: AuditFilters = { from: "", to: "", actor: "", group: "", action: "", outcome: "", ip: "" };

export type AuditQuery = { ok: true; query: Array<[string, string]> } | { ok: false; key: string };

function instant(local: string): string | null {
  if (local === "") return null;
  const at = new Date(local);
  return Number.isNaN(at.getTime()) ? "" : at.toISOString();
}

export function auditQuery(f: AuditFilters): AuditQuery {
  const from = instant(f.from.trim());
  const to = instant(f.to.trim());
  if (from === "" || to === "") return { ok: false, key: "audit.filters.badTime" };
  if (from && to && from > to) return { ok: false, key: "audit.filters.backwards" };
  const ip = f.ip.trim().toLowerCase();
  if (ip !== "" && !parseAddress(ip)) return { ok: false, key: "audit.filters.badIp" };
  const query: Array<[string, string]> = [];
  if (from) query.push(["from", from]);
  if (to) query.push(["to", to]);
  for (const member of ["actor", "group", "action", "outcome"] as const) {
    const v = f[member].trim();
    if (v !== "") query.push([member, member === "actor" ? v.toLowerCase() : v]);
  }
  if (ip !== "") query.push(["ip", ip]);
  return { ok: true, query };
}

// What a notification record shows: its display kind, the title and detail
// line in the page's words, and the route a click opens. Pure; the caller
// hands in the translation function and the language.
import { formatBytes, formatNumber, isolate, joinList, type Language } from "../format/format";
import type { Route } from "../routes/routes";
import { kRuleKinds } from "../org/admin/alertRule";
import type { NotificationData, NotificationRecord, UnreadSummary } from "../state/queries/notifications";

export type { NotificationData, NotificationRecord, UnreadSummary };

// The display kinds besides the storage and trash variants built below.
const kPlainKinds = new Set([
  "items_shared", "item_shared", "team_drive_added", "conflict", "broadcast", "comment", "comment_reply", "mention",
  "trash_purged_by_admin", "files_received", "download_limit_reached", "link_edits", "invitation", "role_changed",
  "member_removed", "ip_allowlist", "member_suspended", "member_unsuspended", "organization_suspended",
  "organization_unsuspended", "audit_alert", "impersonation_started", "malware_found", "abuse_link_disabled",
  "abuse_content_removed", "abuse_action_lifted", "abuse_appeal_rejected", "billing_receipt", "payment_failed",
  "trial_started", "trial_ending", "subscription_canceled",
]);

export function displayKind(record: Pick<NotificationRecord, "event" | "data">): string {
  const data = record.data ?? {};
  if (record.event === "storage_warning") {
    const base = data.scope === "member" ? "storage_warning_member" : "storage_warning_organization";
    return typeof data.level === "number" && data.level >= 100 ? `${base}_full` : base;
  }
  if (record.event === "trash_purge_soon" || record.event === "trash_purge_failed") {
    return data.name ? `${record.event}_team` : record.event;
  }
  return kPlainKinds.has(record.event) ? record.event : "unknown";
}

// The folder a link or item notification opens: the parent, unless that is
// the drive root.
function folderOf(data: NotificationData): string | undefined {
  return data.parentId && data.parentId !== data.rootId ? data.parentId : undefined;
}

export function notificationRoute(record: NotificationRecord): Route {
  const kind = displayKind(record);
  const d = record.data ?? {};
  const ns = record.namespaceId ?? undefined;
  const drive = d.drive ?? ns;
  const withDrive = <R extends Route>(r: R): R => (drive ? { ...r, drive } : r);
  switch (kind) {
    case "items_shared":
      return { name: "shared" };
    case "item_shared":
      return ns && d.nodeId ? { name: "sharedItem", namespaceId: ns, rootId: d.nodeId } : { name: "shared" };
    case "team_drive_added":
      return drive ? { name: "files", drive } : { name: "teamDrives" };
    case "storage_warning_organization":
    case "storage_warning_organization_full":
      return { name: "billing" };
    case "storage_warning_member":
    case "storage_warning_member_full":
      return { name: "trash" };
    case "conflict":
      return { name: "conflicts" };
    case "comment":
    case "comment_reply":
    case "mention":
      return ns && d.nodeId ? { name: "sharedItem", namespaceId: ns, rootId: d.nodeId, comments: true } : { name: "notifications" };
    case "trash_purge_soon":
    case "trash_purge_soon_team":
    case "trash_purge_failed":
    case "trash_purge_failed_team":
    case "trash_purged_by_admin":
      return withDrive({ name: "trash" });
    case "files_received":
      return drive && d.nodeId ? { name: "files", nodeId: d.nodeId, drive } : { name: "fileRequests" };
    case "download_limit_reached":
    case "link_edits": {
      if (!drive || !d.nodeId) return { name: "notifications" };
      const folder = folderOf(d);
      return { name: "files", drive, share: d.nodeId, ...(folder ? { nodeId: folder } : {}) };
    }
    case "role_changed":
      return { name: "home" };
    case "ip_allowlist":
      return { name: "organization" };
    case "audit_alert":
      return d.eventId ? { name: "audit", event: d.eventId } : { name: "audit" };
    case "impersonation_started":
      return { name: "audit" };
    case "malware_found": {
      if (!drive || !d.nodeId) return { name: "notifications" };
      const folder = folderOf(d);
      return { name: "files", drive, select: d.nodeId, ...(folder ? { nodeId: folder } : {}) };
    }
    case "abuse_link_disabled":
    case "abuse_content_removed":
    case "abuse_action_lifted":
    case "abuse_appeal_rejected":
      return { name: "orgTakedowns" };
    case "billing_receipt":
    case "payment_failed":
    case "trial_started":
    case "trial_ending":
    case "subscription_canceled":
      return { name: "billing" };
    default:
      return { name: "notifications" };
  }
}

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface TextContext {
  t: Translate;
  lang: Language;
  formatDateTime?: (iso: string) => string;
}

const kRoles = new Set(["owner", "admin", "member", "billing", "guest"]);

function placeholders(record: NotificationRecord, c: TextContext): Record<string, string | number> {
  const d = record.data ?? {};
  const text = (v: unknown) => (typeof v === "string" ? isolate(v) : "");
  return {
    actor: d.actor ? isolate(d.actor) : c.t("notifications.someone"),
    organization: text(d.organization),
    name: text(d.name),
    title: text(d.title),
    role: d.role ? (kRoles.has(d.role) ? c.t(`notifications.roles.${d.role}`) : isolate(d.role)) : "",
    level: typeof d.level === "number" ? formatNumber(c.lang, d.level / 100, { style: "percent", maximumFractionDigits: 0 }) : "",
    // A number, so that the text picks its plural form (a text only finds
    // its forms by a number); the texts write it in the language's digits.
    count: typeof d.count === "number" ? d.count : 0,
    until: d.until ? (c.formatDateTime ? c.formatDateTime(d.until) : d.until) : "",
  };
}

export function notificationTitle(record: NotificationRecord, c: TextContext): string {
  const kind = displayKind(record);
  const values = placeholders(record, c);
  if (kind === "files_received" && !record.data?.actor) values.actor = c.t("notifications.anUploader");
  return c.t(`notifications.events.${kind}`, values);
}

export function notificationDetail(record: NotificationRecord, c: TextContext): string {
  const kind = displayKind(record);
  const d = record.data ?? {};
  const { t, lang } = c;
  const names = (d.names ?? []).map(isolate);
  const list = joinList(lang, names);
  const num = (n: number | undefined) => formatNumber(lang, n ?? 0);
  switch (kind) {
    case "items_shared": {
      const parts: string[] = [];
      if (d.group) parts.push(t("notifications.details.viaGroup", { group: isolate(d.group) }));
      if (typeof d.count === "number" && d.count > names.length) parts.push(t("notifications.details.itemsMore", { names: list, count: d.count - names.length }));
      else if (names.length) parts.push(list);
      return parts.join(" · ");
    }
    case "item_shared":
      return d.group ? t("notifications.details.viaGroup", { group: isolate(d.group) }) : "";
    case "storage_warning_organization":
    case "storage_warning_organization_full":
    case "storage_warning_member":
    case "storage_warning_member_full":
      return typeof d.usedBytes === "number" && typeof d.limitBytes === "number"
        ? t("notifications.details.storage", { used: formatBytes(lang, d.usedBytes), limit: formatBytes(lang, d.limitBytes) })
        : "";
    case "conflict":
      return t("notifications.details.conflict");
    case "broadcast":
      return d.body ?? "";
    case "comment":
    case "comment_reply":
    case "mention":
      return d.excerpt ?? "";
    case "trash_purge_soon":
    case "trash_purge_soon_team":
      return typeof d.count === "number" && d.count > names.length
        ? t("notifications.details.trashSoonMore", { date: d.date ?? "", names: list, count: d.count - names.length })
        : t("notifications.details.trashSoon", { date: d.date ?? "", names: list });
    case "trash_purge_failed":
    case "trash_purge_failed_team":
      return t("notifications.details.trashFailed");
    case "trash_purged_by_admin":
      return t("notifications.details.trashPurgedByAdmin");
    case "files_received": {
      const size = formatBytes(lang, d.bytes ?? 0);
      return typeof d.count === "number" && d.count > names.length
        ? t("notifications.details.filesReceivedMore", { names: list, count: d.count - names.length, size })
        : t("notifications.details.filesReceived", { names: list, size });
    }
    case "download_limit_reached":
      return t("notifications.details.linkLimit", { count: d.maxDownloads ?? 0 });
    case "link_edits":
      return t("notifications.details.linkEdits", { uploaded: num(d.uploaded), replaced: num(d.replaced), deleted: num(d.deleted) });
    case "invitation":
      return t("notifications.details.invitation");
    case "member_removed":
      return typeof d.retainedDays === "number" ? t("notifications.details.removed", { count: d.retainedDays }) : "";
    case "ip_allowlist":
      return t("notifications.details.allowlist", { added: num(d.added), removed: num(d.removed) });
    case "audit_alert":
      if (d.rule === "failed_sign_ins") return t("notifications.details.auditFailedSignIns", { count: d.count ?? 0, within: t("notifications.details.inMinutes", { count: d.windowMinutes ?? 0 }) });
      return (kRuleKinds as readonly unknown[]).includes(d.rule) ? t(`auditAlerts.kinds.${d.rule}`) : "";
    case "impersonation_started":
      return d.ticket ? t("notifications.details.impersonationTicket", { ticket: isolate(d.ticket) }) : t("notifications.details.impersonation");
    case "malware_found":
      return d.drive
        ? t("notifications.details.malwareTeam", { drive: isolate(d.drive), signature: d.signature ?? "" })
        : t("notifications.details.malware", { signature: d.signature ?? "" });
    case "abuse_link_disabled":
    case "abuse_content_removed":
    case "abuse_action_lifted":
    case "abuse_appeal_rejected":
      return d.note ? t("notifications.details.abuse", { note: d.note }) : "";
    default:
      return "";
  }
}

// The badge text of an unread count.
export const badgeText = (count: number, n: (value: number) => string = String) => (count > 99 ? `${n(99)}+` : n(count));

// The bell's count here, and the count of the other organizations.
export function unreadCounts(summary: UnreadSummary | undefined, organizationId: string | null | undefined) {
  let here = summary?.addressed ?? 0;
  let elsewhere = 0;
  for (const o of summary?.organizations ?? []) {
    if (o.organizationId === organizationId) here += o.unread;
    else elsewhere += o.unread;
  }
  return { here, elsewhere };
}

// Calendar-day groups in the local time zone: "today", "yesterday" (the day
// of now minus one day) and "earlier"; consecutive items of a group form one block.
export function dayGroups<T extends { createdAt: string }>(items: T[], now: number): { group: string; items: T[] }[] {
  const day = (ms: number) => new Date(ms).toDateString();
  const today = day(now);
  const yesterday = day(now - 86_400_000);
  const out: { group: string; items: T[] }[] = [];
  for (const item of items) {
    const d = day(Date.parse(item.createdAt));
    const group = d === today ? "today" : d === yesterday ? "yesterday" : "earlier";
    const last = out[out.length - 1];
    if (last && last.group === group) last.items.push(item);
    else out.push({ group, items: [item] });
  }
  return out;
}

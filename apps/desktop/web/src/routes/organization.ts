// The current organization and drive, and the maintenance or incident
// banner: pure rules over the cached lists.
export interface Organization {
  id: string;
  name: string;
  kind?: "personal" | "company";
  [member: string]: unknown;
}

export interface Drive {
  id: string;
  organizationId: string;
  kind: "personal" | "team";
  name?: string;
  cursor?: number;
  [member: string]: unknown;
}

export function currentOrganization(list: Organization[] | undefined, storedId: string | null): Organization | null {
  if (!list || list.length === 0) return null;
  return list.find((o) => o.id === storedId) ?? list[0] ?? null;
}

export function parseTeamDrives(text: string | null): Record<string, string> {
  if (!text) return {};
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== "object" || Array.isArray(value)) return {};
    return Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === "string"));
  } catch {
    return {};
  }
}

export function currentDrive(drives: Drive[] | undefined, org: Organization | null, teamDrives: Record<string, string>): Drive | null {
  if (!drives || !org) return null;
  const own = drives.filter((d) => d.organizationId === org.id);
  const recorded = teamDrives[org.id];
  const team = own.find((d) => d.id === recorded && d.kind === "team");
  return team ?? own.find((d) => d.kind === "personal") ?? own[0] ?? null;
}

export function personalDrive(drives: Drive[] | undefined, org: Organization | null): Drive | null {
  if (!drives || !org) return null;
  return drives.find((d) => d.organizationId === org.id && d.kind === "personal") ?? null;
}

// The team-drive record after the route showed `drive`: a team drive by its
// id, the personal drive by deleting the entry.
export function recordDrive(teamDrives: Record<string, string>, drive: Drive): Record<string, string> {
  const next = { ...teamDrives };
  if (drive.kind === "team") next[drive.organizationId] = drive.id;
  else delete next[drive.organizationId];
  return next;
}

// Keeps only the last `max` ids, the new one last.
export function appendDismissed(list: string[], id: string, max: number): string[] {
  return [...list.filter((x) => x !== id), id].slice(-max);
}

export interface Incident {
  id: string;
  impact?: string;
  titleAr?: string;
  titleEn?: string;
  components?: string[];
}

export interface Maintenance {
  id: string;
  startsAt: string;
  endsAt?: string;
  titleAr?: string;
  titleEn?: string;
  components?: string[];
}

export interface PublicStatus {
  incidents?: Incident[];
  maintenances?: Maintenance[];
}

export interface Banner {
  tone: "danger" | "warning" | "info";
  id: string;
  titleAr?: string;
  titleEn?: string;
  components: string[];
  dismissible: boolean;
}

export const kUpcomingWindowMs = 48 * 3600 * 1000;

export function statusBanner(status: PublicStatus | undefined, fetchedAt: number, dismissed: string[]): Banner | null {
  if (!status) return null;
  const major = status.incidents?.find((i) => i.impact === "major");
  if (major) return { tone: "danger", id: major.id, titleAr: major.titleAr, titleEn: major.titleEn, components: major.components ?? [], dismissible: false };
  const maint = status.maintenances ?? [];
  const live = maint.find((m) => {
    const start = Date.parse(m.startsAt);
    const end = m.endsAt ? Date.parse(m.endsAt) : Infinity;
    return start <= fetchedAt && fetchedAt < end;
  });
  if (live) return { tone: "warning", id: live.id, titleAr: live.titleAr, titleEn: live.titleEn, components: live.components ?? [], dismissible: false };
  const upcoming = maint.find((m) => {
    const start = Date.parse(m.startsAt);
    return start > fetchedAt && start - fetchedAt <= kUpcomingWindowMs && !dismissed.includes(m.id);
  });
  if (upcoming) return { tone: "info", id: upcoming.id, titleAr: upcoming.titleAr, titleEn: upcoming.titleEn, components: upcoming.components ?? [], dismissible: true };
  return null;
}

// The organization last seen as current when a fresh list no longer holds
// it; null while it is still there (or none was seen).
export function lostOrganization<T extends { id: string }>(fresh: Organization[], lastSeen: T | null): T | null {
  return lastSeen && !fresh.some((o) => o.id === lastSeen.id) ? lastSeen : null;
}

// Cached query keys that name a lost organization or one of its drives.
export function keyNames(key: readonly unknown[], ids: ReadonlySet<string>): boolean {
  return key.some((part) => typeof part === "string" && ids.has(part));
}

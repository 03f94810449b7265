// The staff view-as-member record ("drive.impersonation" in session
// storage): its token replaces the session's while its end lies ahead; an
// expired record is removed when read.
import { readKey, sessionStore, writeKey } from "./storage";

export const kStaffKey = "drive.impersonation";

export function staffToken(now: number = Date.now(), storage: () => Storage = sessionStore): string | null {
  const text = readKey(storage, kStaffKey);
  if (!text) return null;
  try {
    const record = JSON.parse(text) as { token?: unknown; endsAt?: unknown };
    const ends = typeof record.endsAt === "string" ? Date.parse(record.endsAt) : typeof record.endsAt === "number" ? record.endsAt : NaN;
    if (typeof record.token === "string" && ends > now) return record.token;
  } catch {
    // unreadable: dropped below
  }
  writeKey(storage, kStaffKey, null);
  return null;
}

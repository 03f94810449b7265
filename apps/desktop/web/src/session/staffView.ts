// The staff view-as-member record ("drive.impersonation" in session
// storage): its token replaces the session's while its end lies ahead; an
// expired record is removed when read, and listeners are told when the
// record is written or dropped.
import { readKey, sessionStore, writeKey } from "./storage";

export const kStaffKey = "drive.impersonation";

export interface StaffView {
  token: string;
  endsAt: string;
  staffName?: string;
  memberName?: string;
  organizationName?: string;
  returnOrganizationId?: string;
}

const listeners = new Set<() => void>();

export function onStaffViewChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function writeStaffView(view: StaffView | null, storage: () => Storage = sessionStore): void {
  writeKey(storage, kStaffKey, view ? JSON.stringify(view) : null);
  notify();
}

function notify() {
  for (const l of [...listeners]) l();
}

export function readStaffView(now: number = Date.now(), storage: () => Storage = sessionStore): StaffView | null {
  const text = readKey(storage, kStaffKey);
  if (!text) return null;
  try {
    const record = JSON.parse(text) as Partial<StaffView> & { endsAt?: unknown };
    const ends = typeof record.endsAt === "string" ? Date.parse(record.endsAt) : typeof record.endsAt === "number" ? record.endsAt : NaN;
    if (typeof record.token === "string" && ends > now) return { ...record, token: record.token, endsAt: new Date(ends).toISOString() };
  } catch {
    // unreadable: dropped below
  }
  // Dropped here; listeners hear of it after the current read, which may
  // run while a screen renders.
  writeKey(storage, kStaffKey, null);
  queueMicrotask(notify);
  return null;
}

export function staffToken(now: number = Date.now(), storage: () => Storage = sessionStore): string | null {
  return readStaffView(now, storage)?.token ?? null;
}

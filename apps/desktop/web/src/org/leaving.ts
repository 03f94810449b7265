// The mark of an organization the user is leaving from the organization
// screen. The screen marks the id before it asks the service, and the frame
// consumes the mark when it notices the organization gone, so that it says
// "left" instead of "removed". Kept in session storage, so a reload during
// the leave keeps it; one window's mark never reaches another.
import { readKey, sessionStore, writeKey } from "../session/storage";

const kKey = "drive.leavingOrganizations";

function marks(): string[] {
  try {
    const list: unknown = JSON.parse(readKey(sessionStore, kKey) ?? "[]");
    return Array.isArray(list) ? list.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

function save(list: string[]) {
  writeKey(sessionStore, kKey, list.length ? JSON.stringify(list) : null);
}

export function markLeaving(organizationId: string): void {
  save([...marks().filter((id) => id !== organizationId), organizationId]);
}

// For a leave the service refused: a later removal is a removal again.
export function clearLeaving(organizationId: string): void {
  save(marks().filter((id) => id !== organizationId));
}

// True once for a marked organization; the mark is gone afterwards.
export function takeLeaving(organizationId: string): boolean {
  const list = marks();
  if (!list.includes(organizationId)) return false;
  save(list.filter((id) => id !== organizationId));
  return true;
}

// The organizations this window is leaving: marked before the leave call so
// that the frame, on seeing the organization gone, says "left" rather than
// "removed". Read once: the mark is taken when it is checked.
const leaving = new Set<string>();

export function markLeaving(organizationId: string): void {
  leaving.add(organizationId);
}

export function unmarkLeaving(organizationId: string): void {
  leaving.delete(organizationId);
}

export function tookLeaving(organizationId: string): boolean {
  return leaving.delete(organizationId);
}

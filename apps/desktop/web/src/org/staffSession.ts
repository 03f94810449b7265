// A staff member's view-as-member session: the start form's rule, the timer
// that ends it at its end time, and the end itself (record dropped, query
// cache cleared, back on the console in the organization to return to).
import type { Api } from "../api/client";
import { writeStaffView, type StaffView } from "../session/staffView";

export const kStaffMinutes = [15, 30, 60] as const;
export const kDefaultStaffMinutes = 30;
// setTimeout's largest delay; a longer wait is armed again when it fires.
export const kMaxTimerMs = 2_147_483_647;

export interface StaffStart {
  email: string;
  minutes: number;
  ticket: string;
  reason: string;
}

export function checkStaffStart(form: StaffStart): string | undefined {
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(form.email.trim())) return "auth.validation.emailInvalid";
  if (!(kStaffMinutes as readonly number[]).includes(form.minutes)) return "pages.admin.view.minutesInvalid";
  if (form.ticket.trim() === "" && form.reason.trim() === "") return "pages.admin.view.ticketOrReason";
  return undefined;
}

export function endDelay(endsAt: string, now: number): number {
  return Math.min(Math.max(0, Date.parse(endsAt) - now), kMaxTimerMs);
}

// Calls `onEnd` once the view's end time is reached; the returned function
// disarms it.
export function armEnd(view: StaffView, onEnd: () => void, now: () => number = Date.now): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = () => {
    const left = Date.parse(view.endsAt) - now();
    if (left <= 0) return onEnd();
    timer = setTimeout(arm, endDelay(view.endsAt, now()));
  };
  arm();
  return () => clearTimeout(timer);
}

export interface EndEffects {
  clearCache: () => void;
  selectOrganization: (id: string) => void;
  showConsole: () => void;
}

// Ends the view: the service is told while the view still runs (failures
// ignored; the record goes either way), then the page returns to the console
// in the organization to return to.
export async function endStaffView(api: Api, view: StaffView, effects: EndEffects, now: number = Date.now()): Promise<void> {
  if (Date.parse(view.endsAt) > now) {
    try {
      await api.POST("/v1/impersonation/end", { body: {} });
    } catch {
      // the record is dropped regardless
    }
  }
  if (view.returnOrganizationId) effects.selectOrganization(view.returnOrganizationId);
  effects.clearCache();
  writeStaffView(null);
  effects.showConsole();
}

// The announcement form's rules and an announcement's state.
import type { Broadcast } from "../state/queries/notifications";

export type { Broadcast };

export type Duration = "day" | "week" | "month";
const kDays: Record<Duration, number> = { day: 1, week: 7, month: 30 };
export const kTitleMax = 120;
export const kBodyMax = 2000;

export function broadcastForm(f: { title: string; body: string; audience: "everyone" | "admins"; duration: Duration }, now: number) {
  const title = f.title.trim();
  const body = f.body.trim();
  const ok = title.length > 0 && [...title].length <= kTitleMax && body.length > 0 && [...body].length <= kBodyMax;
  return {
    ok,
    body: { title, body, audience: f.audience, expiresAt: new Date(now + kDays[f.duration] * 86_400_000).toISOString() },
  };
}

export function broadcastState(b: Broadcast): "live" | "ended" | "expired" {
  if (b.live) return "live";
  return b.endedAt ? "ended" : "expired";
}

// How long the live stream waits before its next attempt.
export const kMaxBackoffMs = 60_000;
export const kMaxRetryAfterMs = 300_000;
export const kDefaultRetryAfterMs = 30_000;

// Attempt n (from 0): 1 s times 2 to the n, at most 60 s.
export function backoffMs(attempt: number): number {
  return Math.min(1000 * 2 ** Math.max(0, attempt), kMaxBackoffMs);
}

// After a refused answer: the back-off, or for 429 the larger of the
// back-off and "Retry-After" (seconds, at most 300; 30 s when absent or
// not a positive number).
export function refusedWaitMs(attempt: number, status: number, retryAfter: string | null): number {
  const base = backoffMs(attempt);
  if (status !== 429) return base;
  const seconds = retryAfter !== null && /^\s*\d+(\.\d+)?\s*$/.test(retryAfter) ? Number(retryAfter) : NaN;
  const server = seconds > 0 ? Math.min(seconds * 1000, kMaxRetryAfterMs) : kDefaultRetryAfterMs;
  return Math.max(base, server);
}

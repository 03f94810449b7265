// Block transfers with the gateway: the retry signal, waits that an abort
// ends, and one block's PUT with its retries.
import { DriveError, networkError, statusKey } from "../api/errors";

// The service wants the whole upload planned again (a gateway 409 or the
// commit's "retry_upload").
export class RetryUpload extends Error {
  override name = "RetryUpload";
}

export function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The upload was aborted", "AbortError");
}

export function checkAborted(signal: AbortSignal) {
  if (signal.aborted) throw abortError(signal);
}

export function wait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(abortError(signal));
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError(signal));
    };
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

export function blockUrl(gatewayUrl: string, namespaceId: string, hash: string): string {
  return `${gatewayUrl.replace(/\/+$/, "")}/v1/blocks/${encodeURIComponent(namespaceId)}/${hash}`;
}

const kAttempts = 4;
const backoff = (attempt: number) => 500 * 2 ** attempt;

// PUTs one block; 409 throws RetryUpload. No answer or 500 and above are
// tried again after 1, 2 and 4 s.
export async function putBlock(url: string, token: string, bytes: Blob, signal: AbortSignal): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    checkAborted(signal);
    let response: Response;
    try {
      response = await fetch(url, {
        method: "PUT",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/octet-stream" },
        body: bytes,
        signal,
      });
    } catch {
      checkAborted(signal);
      if (attempt === kAttempts) throw networkError();
      await wait(backoff(attempt), signal);
      continue;
    }
    await response.body?.cancel().catch(() => undefined);
    if (response.ok) return;
    if (response.status === 409) throw new RetryUpload();
    if (response.status >= 500 && attempt < kAttempts) {
      await wait(backoff(attempt), signal);
      continue;
    }
    throw new DriveError(statusKey(response.status), response.status);
  }
}

// GETs one block's bytes.
export async function getBlock(url: string, token: string, signal?: AbortSignal): Promise<Blob> {
  let response: Response;
  try {
    response = await fetch(url, { headers: { Authorization: `Bearer ${token}` }, ...(signal ? { signal } : {}) });
  } catch {
    throw networkError();
  }
  if (!response.ok) {
    await response.body?.cancel().catch(() => undefined);
    throw new DriveError(statusKey(response.status), response.status);
  }
  return response.blob();
}

// Runs `work` over `items` with at most `limit` in flight, taking them in
// order; the first failure is thrown once the others have settled.
export async function pool<T>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<void>) {
  let next = 0;
  let failed = false;
  let failure: unknown;
  const runner = async () => {
    while (!failed && next < items.length) {
      const index = next++;
      try {
        await work(items[index]!, index);
      } catch (e) {
        if (!failed) failure = e;
        failed = true;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, runner));
  if (failed) throw failure;
}

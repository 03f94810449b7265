// The access token's expiry, read from its JWT payload ("exp" in seconds);
// the page never verifies the token. A token is fresh while its expiry lies
// strictly more than 30,000 ms ahead.
export const kFreshMarginMs = 30_000;

function decodeBase64Url(segment: string): string {
  let text = segment.replace(/-/g, "+").replace(/_/g, "/");
  while (text.length % 4 !== 0) text += "=";
  const binary = atob(text);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

export function tokenExpiryMs(token: string | null | undefined): number | null {
  if (!token) return null;
  const segment = token.split(".")[1];
  if (segment === undefined) return null;
  try {
    const payload: unknown = JSON.parse(decodeBase64Url(segment));
    if (payload === null || typeof payload !== "object") return null;
    const exp = (payload as { exp?: unknown }).exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp * 1000 : null;
  } catch {
    return null;
  }
}

export function isFresh(token: string | null | undefined, nowMs: number): boolean {
  const expiry = tokenExpiryMs(token);
  return expiry !== null && expiry - kFreshMarginMs > nowMs;
}

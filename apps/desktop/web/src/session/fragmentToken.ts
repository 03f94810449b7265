// One-shot tokens of e-mailed links: the "token" member of the fragment that
// follows the route ("#/reset-password#token=…"). Read once, then removed
// from the address so that it does not stay in the history.
export function fragmentToken(hash: string): string | null {
  const inner = hash.replace(/^#/, "").indexOf("#");
  if (inner < 0) return null;
  const token = new URLSearchParams(hash.replace(/^#/, "").slice(inner + 1)).get("token");
  return token ? token : null;
}

// The route part of the address, without the token fragment.
export function withoutToken(hash: string): string {
  const text = hash.replace(/^#/, "");
  const inner = text.indexOf("#");
  return "#" + (inner < 0 ? text : text.slice(0, inner));
}

export function takeFragmentToken(): string | null {
  const token = fragmentToken(window.location.hash);
  if (token !== null) history.replaceState(history.state, "", withoutToken(window.location.hash));
  return token;
}

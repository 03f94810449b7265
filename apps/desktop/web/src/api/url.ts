// Request addresses: path parameters and query parameters, percent-encoded
// as URI components.
export type QueryValue = string | number | boolean | null | undefined | readonly unknown[] | Record<string, unknown>;

export function fillPath(template: string, params: Record<string, unknown> = {}): string {
  return template.replace(/\{([^}]+)\}/g, (whole, name: string) => {
    const value = params[name];
    return value === undefined || value === null ? whole : encodeURIComponent(String(value));
  });
}

function pair(name: string, value: unknown): string {
  return `${name}=${encodeURIComponent(String(value))}`;
}

export function queryText(query: ReadonlyArray<readonly [string, QueryValue]> | Record<string, QueryValue> = {}): string {
  const entries = Array.isArray(query) ? query : Object.entries(query);
  const pieces: string[] = [];
  for (const [name, value] of entries as Array<[string, QueryValue]>) {
    if (value === undefined || value === null) continue;
    if (Array.isArray(value)) {
      for (const element of value) pieces.push(pair(name, element));
    } else if (typeof value === "object") {
      for (const [member, v] of Object.entries(value)) pieces.push(pair(`${name}[${member}]`, v));
    } else {
      pieces.push(pair(name, value));
    }
  }
  return pieces.length ? "?" + pieces.join("&") : "";
}

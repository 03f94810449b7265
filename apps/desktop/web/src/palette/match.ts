// How the command palette compares a query with a label: both normalised
// (lower case, NFKD, Arabic and Latin combining marks removed, hamza forms
// of alif as alif, alif maqsura as ya, ta marbuta as ha); a label matches
// when it contains every word of the query; an empty query matches all.
export const kMaxQuery = 100;
export const kDebounceMs = 200;

export function normalise(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[\u064B-\u065F\u0670\u0300-\u036F]/g, "")
    .replace(/[\u0623\u0625\u0622]/g, "\u0627")
    .replace(/\u0649/g, "\u064A")
    .replace(/\u0629/g, "\u0647");
}

export function queryWords(query: string): string[] {
  return normalise(query).split(/\s+/).filter(Boolean);
}

export function labelMatches(label: string, query: string): boolean {
  const words = queryWords(query);
  if (words.length === 0) return true;
  const text = normalise(label);
  return words.every((w) => text.includes(w));
}

// The highlight after an arrow key, moving cyclically through `count` entries.
export function moveHighlight(index: number, count: number, key: "ArrowDown" | "ArrowUp"): number {
  if (count <= 0) return 0;
  const step = key === "ArrowDown" ? 1 : -1;
  return (((index + step) % count) + count) % count;
}

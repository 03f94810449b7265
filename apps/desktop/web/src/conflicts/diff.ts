// Line diff of two texts (the version in the drive and the conflicted copy),
// bounded to 1,000 lines and 256,000 bytes per text, and how its lines are
// shown. Pure; the table is at most 1,001 × 1,001 cells of 16 bits.

export const kTextLimit = 256_000;
export const kLineLimit = 1_000;

export interface DiffLine {
  kind: "same" | "removed" | "added";
  text: string;
}
export interface Diff {
  lines: DiffLine[];
  truncated: boolean;
}
export interface Row {
  left: DiffLine | null;
  right: DiffLine | null;
}

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

function split(text: string): string[] {
  return text.slice(0, kTextLimit).replace(/\r\n/g, "\n").split("\n");
}

export function lineDiff(a: string, b: string): Diff {
  const allA = split(a);
  const allB = split(b);
  const truncated = utf8Length(a) > kTextLimit || utf8Length(b) > kTextLimit || allA.length > kLineLimit || allB.length > kLineLimit;
  const la = allA.slice(0, kLineLimit);
  const lb = allB.slice(0, kLineLimit);
  const w = lb.length + 1;
  const table = new Uint16Array((la.length + 1) * w);
  for (let i = la.length - 1; i >= 0; i--) {
    for (let j = lb.length - 1; j >= 0; j--) {
      table[i * w + j] = la[i] === lb[j] ? table[(i + 1) * w + j + 1]! + 1 : Math.max(table[(i + 1) * w + j]!, table[i * w + j + 1]!);
    }
  }
  const lines: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < la.length || j < lb.length) {
    if (i < la.length && j < lb.length && la[i] === lb[j]) {
      lines.push({ kind: "same", text: la[i]! });
      i++;
      j++;
    } else if (i < la.length && (j >= lb.length || table[(i + 1) * w + j]! >= table[i * w + j + 1]!)) {
      lines.push({ kind: "removed", text: la[i]! });
      i++;
    } else {
      lines.push({ kind: "added", text: lb[j]! });
      j++;
    }
  }
  return { lines, truncated };
}

export function sideBySide(lines: readonly DiffLine[]): Row[] {
  const rows: Row[] = [];
  let k = 0;
  while (k < lines.length) {
    const line = lines[k]!;
    if (line.kind === "same") {
      rows.push({ left: line, right: line });
      k++;
      continue;
    }
    const removed: DiffLine[] = [];
    const added: DiffLine[] = [];
    while (k < lines.length && lines[k]!.kind === "removed") removed.push(lines[k++]!);
    while (k < lines.length && lines[k]!.kind === "added") added.push(lines[k++]!);
    for (let r = 0; r < Math.max(removed.length, added.length); r++) rows.push({ left: removed[r] ?? null, right: added[r] ?? null });
  }
  return rows;
}

// Bidirectional controls become visible markers so hidden reordering shows.
export function visibleText(text: string): string {
  return text.replace(/[\u202A-\u202E\u2066-\u2069]/g, (c) => `⟦U+${c.codePointAt(0)!.toString(16).toUpperCase()}⟧`);
}

export function prefixOf(kind: DiffLine["kind"]): string {
  return kind === "added" ? "+ " : kind === "removed" ? "\u2212 " : "  ";
}

const kRtlScript = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/;
export function usesProportionalFont(text: string): boolean {
  return kRtlScript.test(text);
}

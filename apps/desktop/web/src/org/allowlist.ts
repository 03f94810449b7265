// The IP allowlist's entries: one address, or a range written as an address
// with "/" and a prefix length. Entries are kept in one canonical form so
// that duplicates compare equal; the whole list is sent on save.
export const kMaxAllowlist = 100;

type Family = 4 | 6;
interface Parsed {
  family: Family;
  value: bigint;
}

function parseV4(text: string): bigint | null {
  const parts = text.split(".");
  if (parts.length !== 4) return null;
  let value = 0n;
  for (const p of parts) {
    if (!/^\d{1,3}$/.test(p)) return null;
    const n = Number(p);
    if (n > 255) return null;
    value = (value << 8n) | BigInt(n);
  }
  return value;
}

function parseV6(text: string): bigint | null {
  if (!/^[0-9a-f:.]+$/.test(text)) return null;
  const halves = text.split("::");
  if (halves.length > 2) return null;
  const groups = (half: string): number[] | null => {
    if (half === "") return [];
    const out: number[] = [];
    const pieces = half.split(":");
    for (let i = 0; i < pieces.length; i++) {
      const p = pieces[i]!;
      if (i === pieces.length - 1 && p.includes(".")) {
        const v4 = parseV4(p);
        if (v4 === null) return null;
        out.push(Number(v4 >> 16n), Number(v4 & 0xffffn));
      } else if (/^[0-9a-f]{1,4}$/.test(p)) {
        out.push(parseInt(p, 16));
      } else {
        return null;
      }
    }
    return out;
  };
  const head = groups(halves[0]!);
  const tail = halves.length === 2 ? groups(halves[1]!) : [];
  if (!head || !tail) return null;
  if (halves.length === 1 && head.length !== 8) return null;
  if (halves.length === 2 && head.length + tail.length > 7) return null;
  const all = [...head, ...Array<number>(8 - head.length - tail.length).fill(0), ...tail];
  return all.reduce((acc, g) => (acc << 16n) | BigInt(g), 0n);
}

export function parseAddress(text: string): Parsed | null {
  const v4 = parseV4(text);
  if (v4 !== null) return { family: 4, value: v4 };
  const v6 = parseV6(text);
  return v6 !== null ? { family: 6, value: v6 } : null;
}

const bits = (f: Family) => (f === 4 ? 32 : 128);

function formatAddress({ family, value }: Parsed): string {
  if (family === 4) return [24n, 16n, 8n, 0n].map((s) => String((value >> s) & 0xffn)).join(".");
  const groups = Array.from({ length: 8 }, (_, i) => Number((value >> BigInt(112 - 16 * i)) & 0xffffn));
  // The longest run of two or more zero groups becomes "::" (the first of equals).
  let best = -1;
  let bestLen = 1;
  for (let i = 0; i < 8; ) {
    if (groups[i] !== 0) {
      i++;
      continue;
    }
    let j = i;
    while (j < 8 && groups[j] === 0) j++;
    if (j - i > bestLen) {
      best = i;
      bestLen = j - i;
    }
    i = j;
  }
  const hex = groups.map((g) => g.toString(16));
  if (best < 0) return hex.join(":");
  return `${hex.slice(0, best).join(":")}::${hex.slice(best + bestLen).join(":")}`;
}

function mask(family: Family, prefix: number): bigint {
  const total = bits(family);
  return ((1n << BigInt(total)) - 1n) ^ ((1n << BigInt(total - prefix)) - 1n);
}

export type EntryCheck = { ok: true; entry: string } | { ok: false; key: string };

// One entry in its stored form: a full-length prefix is the bare address,
// any other the network address with its prefix.
export function normaliseEntry(input: string): EntryCheck {
  const invalid = { ok: false as const, key: "pages.organization.allowlist.invalid" };
  const text = input.trim().toLowerCase();
  const slash = text.indexOf("/");
  const address = parseAddress(slash < 0 ? text : text.slice(0, slash));
  if (!address) return invalid;
  if (slash < 0) return { ok: true, entry: formatAddress(address) };
  const digits = text.slice(slash + 1);
  if (!/^\d{1,3}$/.test(digits)) return invalid;
  const prefix = Number(digits);
  const [low, high] = address.family === 4 ? [8, 32] : [16, 128];
  if (prefix < low || prefix > high) return invalid;
  if (prefix === high) return { ok: true, entry: formatAddress(address) };
  const network = { family: address.family, value: address.value & mask(address.family, prefix) };
  return { ok: true, entry: `${formatAddress(network)}/${prefix}` };
}

export type AddCheck = { ok: true; list: string[] } | { ok: false; key: string };

export function addEntry(list: readonly string[], input: string): AddCheck {
  const checked = normaliseEntry(input);
  if (!checked.ok) return checked;
  if (list.includes(checked.entry)) return { ok: false, key: "pages.organization.allowlist.duplicate" };
  if (list.length >= kMaxAllowlist) return { ok: false, key: "pages.organization.allowlist.full" };
  return { ok: true, list: [...list, checked.entry] };
}

// Whether a stored entry covers the address (both in any written form).
export function covers(entry: string, address: string): boolean {
  const ip = parseAddress(address.trim().toLowerCase());
  const slash = entry.indexOf("/");
  const base = parseAddress(slash < 0 ? entry : entry.slice(0, slash));
  if (!ip || !base || ip.family !== base.family) return false;
  const prefix = slash < 0 ? bits(base.family) : Number(entry.slice(slash + 1));
  const m = mask(base.family, prefix);
  return (ip.value & m) === (base.value & m);
}

// The warning before saving: the list is on and leaves the caller's own
// address (as the service sees it) outside every range.
export function leavesMeOut(list: readonly string[], clientIp: string | null | undefined): boolean {
  if (list.length === 0 || !clientIp) return false;
  return !list.some((e) => covers(e, clientIp));
}

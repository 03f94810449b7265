import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ar } from "../../src/i18n/ar";
import { en } from "../../src/i18n/en";
import { kRouteNames } from "../../src/routes/routes";
import { kSections } from "../../src/state/sections";
import { startTranslations } from "../../src/i18n/i18n";
import { flatten } from "./textKeys";

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("translations", () => {
  const enKeys = flatten(en);
  const arKeys = flatten(ar);

  // A count's text has one key a plural form of its language ("_one"…).
  const pluralForm = /_(zero|one|two|few|many|other)$/;
  const base = (keys: Map<string, string>) => new Set([...keys.keys()].map((k) => k.replace(pluralForm, "")));

  it("both languages have the same keys and placeholders", () => {
    expect([...base(arKeys)].sort()).toEqual([...base(enKeys)].sort());
    for (const [key, text] of enKeys) if (!pluralForm.test(key)) expect([key, placeholders(arKeys.get(key)!)]).toEqual([key, placeholders(text)]);
  });

  it.each([
    ["en", enKeys],
    ["ar", arKeys],
  ] as const)("a plural text in %s has exactly the language's plural forms", (lang, keys) => {
    const forms = [...new Intl.PluralRules(lang).resolvedOptions().pluralCategories].sort();
    const plural = [...keys.keys()].filter((k) => pluralForm.test(k));
    expect(plural.length).toBeGreaterThan(0);
    for (const stem of new Set(plural.map((k) => k.replace(pluralForm, ""))))
      expect([stem, plural.filter((k) => k.replace(pluralForm, "") === stem).map((k) => k.slice(stem.length + 1)).sort()]).toEqual([stem, forms]);
  });

  it.each([
    ["en", 1, "1 item"], ["en", 2, "2 items"], ["en", 1200, "1,200 items"],
    ["ar", 0, "لا عناصر"], ["ar", 2, "عنصران"], ["ar", 6, "٦ عناصر"], ["ar", 11, "١١ عنصرًا"], ["ar", 100, "١٠٠ عنصر"],
  ] as const)("%s: %i items read %s, in the language's digits", async (lang, count, text) => {
    const i18n = await startTranslations(lang);
    expect(i18n.t("files.count", { count })).toBe(text);
    expect(i18n.t("syncSettings.bandwidth.files", { count: 3 })).toContain(lang === "ar" ? "٣" : "3");
  });

  it("every key the code names is present", () => {
    const used = new Set<string>();
    for (const file of sources(join(__dirname, "../../src"))) {
      const text = readFileSync(file, "utf8");
      for (const m of text.matchAll(/\bt\(\s*"([a-zA-Z0-9_.]+)"/g)) used.add(m[1]!);
    }
    for (const name of kRouteNames) used.add(`routes.${name}`);
    for (const s of kSections) {
      used.add(s.label);
      for (const p of s.pages) used.add(p.label);
    }
    for (const kind of ["notFound", "forbidden", "ipNotAllowed", "unauthorized", "rateLimited", "offline", "server"]) {
      used.add(`errorPages.${kind}.title`);
      used.add(`errorPages.${kind}.body`);
    }
    for (const reason of ["device_revoked", "refresh_failed", "idle", "device_wipe", "account_suspended"]) used.add(`auth.signedOut.${reason}`);
    const missing = [...used].filter((k) => !base(enKeys).has(k));
    expect(missing).toEqual([]);
    expect(used.size).toBeGreaterThan(50);
  });

  // A key is used when the code names it whole, or builds it from a text
  // with placeholders ("notifications.events.${kind}") whose fixed parts
  // hold a dotted word, or from a prefix ("errors." + code).
  it("every key is used by the code", () => {
    const literals = new Set<string>();
    const built: RegExp[] = [];
    for (const file of sources(join(__dirname, "../../src")).filter((f) => !f.includes("/i18n/"))) {
      const text = readFileSync(file, "utf8");
      for (const m of text.matchAll(/"([\w.]+)"|'([\w.]+)'/g)) literals.add(m[1] ?? m[2]!);
      for (const m of text.matchAll(/`([^`]*)`/g)) {
        const parts = m[1]!.split(/\$\{[^}]*\}/);
        if (parts.length === 1) literals.add(parts[0]!);
        else if (parts.every((p) => /^[\w.]*$/.test(p)) && /\w\.|\.\w/.test(parts.join(""))) {
          built.push(new RegExp(`^${parts.map((p) => p.replace(/\./g, "\\.")).join("[\\w.]+")}$`));
        }
      }
    }
    const prefixes = [...literals].filter((l) => /^\w+(\.\w+)*\.$/.test(l));
    const unused = [...base(enKeys)].filter((k) => !literals.has(k) && !built.some((b) => b.test(k)) && !prefixes.some((p) => k.startsWith(p)));
    expect(unused).toEqual([]);
  });

  // Figures written into an Arabic text use the digits the number format
  // gives the language; a Latin name (IPv4, UTF-8, a colour) and a range of
  // characters one types (0-9) keep theirs.
  it("an Arabic text writes its figures in Arabic-Indic digits", () => {
    const western = [...arKeys].filter(([, text]) => text.replace(/\{+\w+\}+/g, "").split(/\s+/)
      .some((word) => /[0-9]/.test(word) && !/[A-Za-z]/.test(word) && !/[0-9]-[0-9]/.test(word)));
    expect(western.map(([key]) => key)).toEqual([]);
  });

  it("an Arabic text without Arabic letters is a name (the product, a system, a format, a language)", () => {
    const names = /^(app\.switchLanguage|desktop\.tray\.tooltip|devices\.platforms\.\w+|.*\.pdf)$/;
    const latinOnly = [...arKeys].filter(([, text]) => !/\p{Script=Arabic}/u.test(text) && /\p{Script=Latin}{2}/u.test(text.replace(/\{+\w+\}+/g, "")));
    expect(latinOnly.map(([key]) => key).filter((key) => !names.test(key))).toEqual([]);
  });

  // The program runs on Linux: other systems are named only by the device
  // list, which shows the devices of the account whatever they run. Files
  // on demand and the badges speak of the file manager.
  it("texts shown on Linux name no other system", () => {
    const elsewhere = /^devices\.platforms\.\w+$/;
    const naming = [...enKeys, ...arKeys].filter(([key, text]) => /Finder|macOS|Windows|\bMac\b|Explorer|System Settings/.test(text) && !elsewhere.test(key));
    expect(naming.map(([key]) => key)).toEqual([]);
  });

  // One thing is called by one word in each language: an Arabic text whose
  // English names the thing never uses a word the rest of the page keeps
  // for something else.
  it.each([
    // A drive is a space ("مساحة"); "محرك" is the sync engine.
    ["drive", /\bdrives?\b/i, /محرك/],
  ] as const)("Arabic calls a %s by one word", (_thing, english, other) => {
    const mixed = [...enKeys].filter(([key, text]) => english.test(text) && other.test(arKeys.get(key) ?? ""));
    expect(mixed.map(([key]) => key)).toEqual([]);
  });

  // A path reads left to right inside an Arabic sentence only when it is
  // isolated so (U+2066 .. U+2069); bare, "~/Ulo Drive" shows as "Ulo Drive/~".
  it("a folder path in an Arabic text is isolated left to right", () => {
    const bare = [...arKeys].filter(([, text]) => /~\//.test(text) && !/\u2066~\/[^\u2069]*\u2069/.test(text));
    expect(bare.map(([key]) => key)).toEqual([]);
  });

  it("the sign-out notices carry the service's wording", () => {
    expect(en.auth.signedOut.device_revoked).toBe("This device was signed out from another device. Sign in again to continue.");
    expect(ar.auth.signedOut.refresh_failed).toBe("انتهت جلستك. سجّل الدخول مجددًا للمتابعة.");
  });
});

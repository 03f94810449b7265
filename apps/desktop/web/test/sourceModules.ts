// The page's own modules: every .ts, .tsx and .js file below src/, as paths
// relative to it, for the tests that read the source as text.
import { readdirSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";

export const kSrc = resolve(__dirname, "../src");

export function sourceModules(dir = kSrc, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) sourceModules(path, out);
    else if (/\.(ts|tsx|js)$/.test(name)) out.push(relative(kSrc, path));
  }
  return out;
}

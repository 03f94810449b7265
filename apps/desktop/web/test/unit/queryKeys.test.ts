// Each query's key and fetcher are one factory in state/queries/: a screen
// reads, updates and refreshes an entry through the factory, so two screens
// cannot store two shapes under one key. This reads src/ for keys spelled
// out anywhere else.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { kSrc, sourceModules } from "../sourceModules";

// A key written as an array: in a query, an update or read of an entry,
// a constant named as a key, or a list of keys to refresh.
const kLiteralKey = /queryKey:\s*\[|(?:set|get)QueryData(?:<[^>]*>)?\(\s*\[|\bconst \w*[kK]ey\b[^=]*=\s*(?:\(.*\)\s*=>\s*)?\[|for \(const (?:key|queryKey) of \[\[?"/;

describe("query keys", () => {
  const spelled = sourceModules().filter((m) => /\.tsx?$/.test(m) && !m.startsWith("state/") && kLiteralKey.test(readFileSync(join(kSrc, m), "utf8")));

  it("are spelled out only in state/", () => {
    expect(spelled).toEqual([]);
  });

  it.each([
    ['useQuery({ queryKey: ["conflicts", id], queryFn })', true],
    ['queries.invalidateQueries({ queryKey: ["organizations"] })', true],
    ['queries.setQueryData<Me>(["me"], next)', true],
    ['const kStatusKey = ["status"] as const;', true],
    ['export const platformOrgKey = (id: string) => ["platformOrganization", id];', true],
    ['for (const key of [["home"], ["shared"]]) refresh(key);', true],
    ["useQuery(conflictsQuery(api, drive?.id))", false],
    ['export const kTrayKeys = ["status", "pause"] as const;', false],
    ["queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey })", false],
    ["queries.invalidateQueries({ queryKey: savedSearchKeys.all })", false],
  ])("are told in %s: %s", (code, found) => {
    expect(kLiteralKey.test(code)).toBe(found);
  });
});

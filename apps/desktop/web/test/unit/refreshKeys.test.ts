// A refresh list reaches the entries the screens cached under the same
// factories, and leaves other drives' entries alone.
import { QueryClient } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import type { Api } from "../../src/api/client";
import { conflictsQuery } from "../../src/state/queries/conflicts";
import { namespacesQuery } from "../../src/state/queries/common";
import { childrenKeys, trashKeys } from "../../src/state/queries/files";
import { changedDriveKeys, settledConflictKeys } from "../../src/state/queries/refresh";

// The factories read the client only in their fetchers, which never run here.
const api = {} as Api;

function cached(keys: ReadonlyArray<readonly unknown[]>): QueryClient {
  const queries = new QueryClient();
  for (const key of keys) queries.setQueryData(key, "kept");
  return queries;
}

async function staleAfter(queries: QueryClient, refresh: ReadonlyArray<readonly unknown[]>): Promise<unknown[]> {
  await Promise.all(refresh.map((queryKey) => queries.invalidateQueries({ queryKey, refetchType: "none" })));
  return queries.getQueryCache().getAll().filter((q) => q.state.isInvalidated).map((q) => q.queryKey);
}

describe("refresh lists", () => {
  const listing = [...childrenKeys.folder("d", "f", ["tag"]), "exclude", "all", "name", "asc"];

  it("a drive's moved cursor refreshes its listings and the drive list, not another drive's", async () => {
    const queries = cached([listing, trashKeys.drive("d"), namespacesQuery(api).queryKey, childrenKeys.folder("other", "f"), conflictsQuery(api, "d").queryKey]);
    expect(await staleAfter(queries, changedDriveKeys(api, "d"))).toEqual([listing, trashKeys.drive("d"), namespacesQuery(api).queryKey]);
  });

  it("a settled conflict refreshes every drive's conflicts and listings", async () => {
    const queries = cached([listing, childrenKeys.folder("other", "f"), conflictsQuery(api, "d").queryKey]);
    expect(await staleAfter(queries, settledConflictKeys(api))).toHaveLength(3);
  });
});

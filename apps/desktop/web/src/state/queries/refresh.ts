// The entries a change elsewhere leaves stale, named through their
// factories so a refresh reaches what the screens cached.
import type { Api } from "../../api/client";
import { namespacesQuery, organizationsQuery } from "./common";
import { conflictKeys } from "./conflicts";
import { ancestorKeys, childrenKeys, homeKeys, searchKeys, shareKeys, trashKeys, versionKeys } from "./files";

// A drive's moved change cursor: its listings, the drive list, home and
// the organizations.
export function changedDriveKeys(api: Api, namespaceId: string): ReadonlyArray<readonly unknown[]> {
  return [
    childrenKeys.drive(namespaceId),
    ancestorKeys.drive(namespaceId),
    trashKeys.drive(namespaceId),
    shareKeys.drive(namespaceId),
    namespacesQuery(api).queryKey,
    homeKeys.all,
    organizationsQuery(api).queryKey,
  ];
}

// A settled conflict: either copy may have moved, gone to the trash or
// become a new version.
export function settledConflictKeys(api: Api): ReadonlyArray<readonly unknown[]> {
  return [conflictKeys.all, childrenKeys.all, trashKeys.all, searchKeys.all, versionKeys.all, namespacesQuery(api).queryKey, organizationsQuery(api).queryKey];
}

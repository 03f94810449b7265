// The entries a change elsewhere leaves stale, named through their
// factories so a refresh reaches what the screens cached.
import type { Api } from "../../api/client";
import { namespacesQuery, organizationsQuery } from "./common";
import { conflictKeys } from "./conflicts";
import { syncKeys } from "./sync";
import { sharedWithMeKeys } from "./sharing";
import { teamDriveKeys } from "./teamDrives";
import { ancestorKeys, childrenKeys, homeKeys, markedKeys, nodeKeys, previewKeys, searchKeys, shareKeys, trashKeys, versionKeys } from "./files";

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

// A star or archive change: every list that shows or filters by it.
export const markedListKeys: ReadonlyArray<readonly unknown[]> = [childrenKeys.all, markedKeys.favorites, markedKeys.recent, markedKeys.archived, searchKeys.all];

// A closed editor may have saved a revision: what shows the file's content
// or its versions is dropped rather than shown stale.
export const editedFileKeys: ReadonlyArray<readonly unknown[]> = [previewKeys.all, childrenKeys.all, nodeKeys.all, versionKeys.all];

// A change of what syncs: the drive list, every drive's exclusions and the
// free space they leave.
export const chosenSyncKeys: ReadonlyArray<readonly unknown[]> = [syncKeys.drives, syncKeys.exclusions, syncKeys.freeSpace];

// A pushed "item_shared": home's shared card, the shared-with-me lists and
// the drive list.
export function pushedShareKeys(api: Api): ReadonlyArray<readonly unknown[]> {
  return [homeKeys.all, sharedWithMeKeys.all, namespacesQuery(api).queryKey];
}

// A pushed "team_drive_added": the drive list and the team drive lists.
export function pushedTeamDriveKeys(api: Api): ReadonlyArray<readonly unknown[]> {
  return [namespacesQuery(api).queryKey, teamDriveKeys.all];
}

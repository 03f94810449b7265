// The open conflicts of a drive: two edits of one file, or two items given
// one name, waiting for the user to choose which stays.

export interface Version {
  id: string;
  name: string;
  parentId?: string;
  updatedAt?: string;
  revision?: { id: string; size?: number } | null;
}
export interface Conflict {
  id: string;
  reason: "edit" | "name";
  device?: { name?: string; platform?: string } | null;
  createdBy?: { displayName?: string } | null;
  createdAt?: string;
  original: Version | null;
  copy: Version;
}
export type Choice = "keep_mine" | "keep_theirs" | "keep_both";

// What the `shared` screen lists: items shared with the user (as the
// service answers GET /v1/shared-with-me) and what the user shares, one row
// per people share, group share or public link, with the call that stops it.
// Pure; any thread.
import type { Route } from "../routes/routes";

export interface SharedWithMe {
  id: string;
  namespaceId: string;
  nodeId: string;
  nodeName: string;
  kind: "file" | "folder";
  role: string;
  via?: "person" | "group";
  sharedBy?: { id: string; name: string };
}

export interface ByMeRow {
  key: string;
  kind: "person" | "group" | "link";
  namespaceId: string;
  nodeId: string;
  nodeName: string;
  // The grantee's name, or a link's permission.
  who: string;
  stop: string;
}

export interface ShareRecord { id: string; nodeId: string; nodeName?: string; name?: string; role?: string }
export interface LinkRecord { id: string; nodeId: string; nodeName?: string; permission: string }

export function byMeRows(namespaceId: string, people: readonly ShareRecord[], groups: readonly ShareRecord[], links: readonly LinkRecord[]): ByMeRow[] {
  const base = `/v1/namespaces/${encodeURIComponent(namespaceId)}`;
  const share = (kind: "person" | "group", route: string) => (s: ShareRecord): ByMeRow => ({
    key: `${kind}:${s.id}`, kind, namespaceId, nodeId: s.nodeId, nodeName: s.nodeName ?? "", who: s.name ?? "", stop: `${base}/${route}/${encodeURIComponent(s.id)}`,
  });
  return [
    ...people.map(share("person", "people-shares")),
    ...groups.map(share("group", "group-shares")),
    ...links.map((l): ByMeRow => ({
      key: `link:${l.id}`, kind: "link", namespaceId, nodeId: l.nodeId, nodeName: l.nodeName ?? "", who: l.permission, stop: `${base}/shares/${encodeURIComponent(l.id)}`,
    })),
  ];
}

// A shared folder opens at itself; a shared file opens previewed inside its
// own shared root.
export function openShared(item: SharedWithMe): Route {
  return item.kind === "folder"
    ? { name: "sharedItem", namespaceId: item.namespaceId, rootId: item.nodeId }
    : { name: "sharedItem", namespaceId: item.namespaceId, rootId: item.nodeId, preview: true };
}

// Only a share with the user in person can be taken off their list; a
// group's share is the group's.
export const removable = (item: SharedWithMe) => item.via !== "group";

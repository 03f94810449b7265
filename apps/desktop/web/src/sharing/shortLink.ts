// Where a resolved short link leads: the route that replaces `itemLink`.
// Pure; any thread.
import type { Route } from "../routes/routes";

// The answer of GET /v1/links/{slug}.
export interface ResolvedLink {
  organizationId: string;
  namespaceId: string;
  nodeId: string;
  kind: "file" | "folder";
  parentId?: string | null;
  archived?: boolean;
  member: boolean;
  sharedRootId?: string | null;
}

// `driveRoot` is the root node of the item's drive, when the user is a
// member and the drive list names it.
export function linkRoute(link: ResolvedLink, comments: boolean, driveRoot?: string): Route {
  if (comments && link.member) return { name: "sharedItem", namespaceId: link.namespaceId, rootId: link.nodeId, comments: true };
  if (!link.member && link.sharedRootId) {
    const route: Extract<Route, { name: "sharedItem" }> = { name: "sharedItem", namespaceId: link.namespaceId, rootId: link.sharedRootId };
    if (link.nodeId !== link.sharedRootId) route.nodeId = link.nodeId;
    if (link.kind === "file") route.preview = true;
    if (comments) route.comments = true;
    return route;
  }
  const archived = link.archived ? { archived: true as const } : {};
  if (link.kind === "folder" || !link.parentId) {
    if (!link.parentId) return { name: "files", drive: link.namespaceId };
    return { name: "files", nodeId: link.nodeId, drive: link.namespaceId, ...archived };
  }
  const atRoot = link.parentId === driveRoot || link.parentId === link.namespaceId;
  return {
    name: "files",
    ...(atRoot ? {} : { nodeId: link.parentId }),
    drive: link.namespaceId,
    select: link.nodeId,
    preview: link.nodeId,
    ...archived,
  };
}

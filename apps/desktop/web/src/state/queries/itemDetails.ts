// One item's details as its panel shows them: its versions (as many pages
// of 50 as asked for), its comments with the people they name, the people
// who may be mentioned, and its activity. Each entry is keyed by the
// drive and the item, so a change refreshes exactly that item's entries.
import { queryOptions } from "@tanstack/react-query";
import type { Api } from "../../api/client";
import { versionKeys } from "./files";

export interface Version { id: string; size: number; createdAt: string; current: boolean }
export interface Comment { id: string; authorId: string; authorName: string; text: string; createdAt: string; editedAt: string | null; resolved: boolean }
export interface MentionPerson { id: string; displayName: string }
export interface ItemActivity { action: string; at: string; actorName: string | null }

export const itemKeys = {
  versions: (namespaceId: string, nodeId: string) => [...versionKeys.all, namespaceId, nodeId] as const,
  comments: (namespaceId: string, nodeId: string) => ["comments", namespaceId, nodeId] as const,
  mentions: (namespaceId: string, nodeId: string) => ["mentions", namespaceId, nodeId] as const,
  activity: (namespaceId: string, nodeId: string) => ["activity", namespaceId, nodeId] as const,
};

// The first `pages` pages, and whether there are more.
export function versionsQuery(api: Api, namespaceId: string, nodeId: string, pages: number) {
  return queryOptions({
    queryKey: [...itemKeys.versions(namespaceId, nodeId), pages] as const,
    queryFn: async ({ signal }) => {
      const out: Version[] = [];
      let pageToken: string | undefined;
      let more = false;
      for (let page = 0; page < pages; page++) {
        const answer = await api.check(api.GET<{ items: Version[]; nextPageToken?: string }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/versions", {
          params: { namespaceId, nodeId }, ...(pageToken ? { query: { pageToken } } : {}), signal,
        }));
        out.push(...answer.items);
        pageToken = answer.nextPageToken;
        more = Boolean(pageToken);
        if (!more) break;
      }
      return { items: out, more };
    },
  });
}

export function commentsQuery(api: Api, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: itemKeys.comments(namespaceId, nodeId),
    queryFn: ({ signal }) => api.check(api.GET<{ items: Comment[]; people: MentionPerson[] }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments", { params: { namespaceId, nodeId }, signal })),
  });
}

export function mentionsQuery(api: Api, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: itemKeys.mentions(namespaceId, nodeId),
    queryFn: ({ signal }) => api.check(api.GET<{ items: MentionPerson[] }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/mentions", { params: { namespaceId, nodeId }, signal })),
  });
}

export function activityQuery(api: Api, namespaceId: string, nodeId: string) {
  return queryOptions({
    queryKey: itemKeys.activity(namespaceId, nodeId),
    queryFn: ({ signal }) => api.check(api.GET<{ items: ItemActivity[] }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/activity", { params: { namespaceId, nodeId }, signal })),
  });
}

// What an event of the live stream changes: the cached queries it makes
// stale (in every window), and, in the leading window only, the desktop
// notification of a newly pushed notification when its type's "push"
// preference is on. Runs on the page's script thread.
import type { QueryClient } from "@tanstack/react-query";
import type { Api } from "../api/client";
import type { StreamEvent } from "./events";
import type { NotificationRecord } from "./kinds";
import { pushAllowed } from "./preferences";
import { notificationKeys, preferencesQuery } from "../state/queries/notifications";
import { commentKeys } from "../state/queries/files";
import { pushedShareKeys, pushedTeamDriveKeys } from "../state/queries/refresh";


export interface Pushed {
  id?: string;
  organizationId?: string | null;
  type?: string;
}

export function readData(event: StreamEvent): Record<string, unknown> {
  try {
    const v: unknown = JSON.parse(event.data);
    return v && typeof v === "object" ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

// Refreshes what the event touches; answers the pushed notification of a
// "notification" event, when it names one.
export function applyEvent(event: StreamEvent, queries: QueryClient, api: Api): Pushed | null {
  const refresh = (key: readonly unknown[]) => void queries.invalidateQueries({ queryKey: key });
  switch (event.event) {
    case "notification": {
      const data = readData(event) as Pushed;
      refresh(notificationKeys.all);
      if (data.type === "item_shared") pushedShareKeys(api).forEach(refresh);
      if (data.type === "team_drive_added") pushedTeamDriveKeys(api).forEach(refresh);
      return data;
    }
    case "comment": {
      const data = readData(event);
      refresh(commentKeys.node(String(data.namespaceId ?? ""), String(data.nodeId ?? "")));
      return null;
    }
    case "read":
    case "archived":
    case "resync":
    case "open":
      refresh(notificationKeys.all);
      return null;
    case "session_ended":
      void queries.invalidateQueries();
      return null;
    default:
      return null;
  }
}

export interface PushDeps {
  api: Api;
  queries: QueryClient;
  show: (id: string, title: string, body: string) => Promise<boolean>;
  words: (record: NotificationRecord) => { title: string; body: string };
}

// The desktop notification of one pushed notification; any failure stops quietly.
export async function pushToDesktop(pushed: Pushed, deps: PushDeps): Promise<void> {
  if (!pushed.id || !pushed.organizationId) return;
  try {
    const page = await deps.api.check(
      deps.api.GET<{ items?: NotificationRecord[] }>("/v1/notifications", {
        query: { organizationId: pushed.organizationId, filter: "unread", limit: 10 },
      }),
    );
    const record = page?.items?.find((n) => n.id === pushed.id);
    if (!record) return;
    const prefs = await deps.queries.fetchQuery(preferencesQuery(deps.api));
    const type = (record as { type?: string }).type ?? record.event;
    if (!pushAllowed(prefs, type)) return;
    const { title, body } = deps.words(record);
    await deps.show(record.id, title, body);
  } catch {
    // dropped
  }
}

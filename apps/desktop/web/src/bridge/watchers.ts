// The page's end of the native side's three steering channels: files handed
// to the program, accepted deep links, and requests to show a screen. Files
// and links wait in native queues that a bare event asks the page to drain;
// the page also drains once when its watch is confirmed, so nothing that
// came before is lost. Each watcher returns its stop function. In an ordinary
// browser the watchers do nothing. Runs on the page's script thread.
import type { Route } from "../routes/routes";
import { inShell, invoke, subscribePayloads } from "./bridge";

interface DroppedFile {
  id: string;
  name: string;
  size: number;
}

interface DeepLink {
  kind: string;
  organizationId: string;
  checkoutId: string;
  canceled?: boolean;
}

export interface NavigatePayload {
  route?: unknown;
  drive?: unknown;
  nodeId?: unknown;
  select?: unknown;
  share?: unknown;
}

// The files waiting in the native queue; a file whose read is refused
// (unknown, over the native 1 GiB limit, unreadable) is skipped.
export async function readDroppedFiles(): Promise<File[]> {
  const listed = await invoke<DroppedFile[]>("drops_take");
  const files: File[] = [];
  for (const dropped of listed) {
    try {
      const bytes = await invoke<ArrayBuffer>("drop_read", { id: dropped.id });
      files.push(new File([bytes], dropped.name));
    } catch {
      // skipped without a message
    }
  }
  return files;
}

// Drains once the shell confirms the subscription and on every `event`. A
// drain before the confirmation could empty the queue just before an item
// arrives whose event is then not delivered, leaving it waiting until the
// next one. `drain` is told whether the watcher still runs.
function drainOnEvent(event: string, drain: (alive: () => boolean) => void): () => void {
  let alive = true;
  const running = () => alive;
  const stop = subscribePayloads(event, () => drain(running), () => drain(running));
  return () => {
    alive = false;
    stop();
  };
}

// Drains at start and on every "app://dropped"; each non-empty batch goes
// to `upload`. A batch that cannot be queued is dropped without a message.
export function watchDroppedFiles(upload: (files: File[]) => Promise<unknown>): () => void {
  if (!inShell()) return () => undefined;
  return drainOnEvent("app://dropped", (alive) => {
    readDroppedFiles().then(
      (files) => {
        if (alive() && files.length > 0) upload(files).catch(() => undefined);
      },
      () => undefined,
    );
  });
}

export function billingRoute(link: DeepLink): Route {
  const route: Route = { name: "billing", organization: link.organizationId, checkout: link.checkoutId };
  if (link.canceled === true) route.canceled = true;
  return route;
}

// Drains at start and on every "deep-link://received"; the last link of a
// drain becomes the deep-link route, earlier ones are discarded.
export function watchDeepLinks(show: (route: Route) => void): () => void {
  if (!inShell()) return () => undefined;
  return drainOnEvent("deep-link://received", (alive) => {
    invoke<DeepLink[]>("deep_link_take").then(
      (links) => {
        const last = links.at(-1);
        if (alive() && last) show(billingRoute(last));
      },
      () => undefined,
    );
  });
}

const given = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

// The route a navigation request asks for; null for an unknown one. "about"
// is the settings page with its About section brought into view.
export function navigationRoute(payload: NavigatePayload): { route: Route; about: boolean } | null {
  switch (payload.route) {
    case "conflicts":
    case "chooseSync":
    case "sync":
      return { route: { name: payload.route }, about: false };
    case "about":
      return { route: { name: "settings" }, about: true };
    case "files": {
      const route: Extract<Route, { name: "files" }> = { name: "files" };
      const drive = given(payload.drive);
      const nodeId = given(payload.nodeId);
      const select = given(payload.select);
      const share = given(payload.share);
      if (drive) route.drive = drive;
      if (nodeId) route.nodeId = nodeId;
      if (select) route.select = select;
      if (share) route.share = share;
      return { route, about: false };
    }
    default:
      return null;
  }
}

export function watchNavigation(navigate: (route: Route) => void, showAbout: () => void): () => void {
  if (!inShell()) return () => undefined;
  let alive = true;
  const stop = subscribePayloads<NavigatePayload>("app://navigate", (payload) => {
    const target = alive && payload ? navigationRoute(payload) : null;
    if (!target) return;
    navigate(target.route);
    if (target.about) showAbout();
  });
  return () => {
    alive = false;
    stop();
  };
}

// The route record (a screen name with its parameters), the path each route
// builds and the route each path reads as. `parseRoute(routePath(r))` gives
// back the same screen state for every route that `routePath` can build.
export const kSearchTypes = ["folder", "document", "image", "video", "audio", "pdf", "archive", "other"] as const;
export const kModified = ["today", "week", "month", "custom"] as const;
export type SearchType = (typeof kSearchTypes)[number];

export type Route =
  | { name: "home" }
  | { name: "files"; nodeId?: string; select?: string; drive?: string; preview?: string; archived?: boolean; share?: string }
  | {
      name: "search";
      q?: string;
      types?: SearchType[];
      modified?: (typeof kModified)[number];
      from?: string;
      to?: string;
      tags?: string[];
      within?: string;
      sort?: "modified";
      archived?: boolean;
      // The drive a saved search names; the frame makes it current.
      drive?: string;
    }
  | { name: "teamDrives"; drive?: string }
  | { name: "sharedItem"; namespaceId: string; rootId: string; nodeId?: string; preview?: boolean; comments?: boolean }
  | { name: "trash"; nodeId?: string; drive?: string }
  | { name: "archived"; drive?: string }
  | { name: "itemLink"; slug: string; comments?: boolean }
  | { name: "billing" | "checkoutReturn"; checkout?: string; organization?: string; canceled?: boolean }
  | { name: "audit"; event?: string }
  | { name: "orgMember"; userId: string }
  | { name: "signIn"; next?: string }
  | { name: "pay"; returnTo?: "web" | "desktop"; organization?: string; checkout?: string; transaction?: string }
  | { name: "help"; article?: string }
  | { name: "notFound"; path?: string }
  | { name: PlainName };

export const kPlainPaths = {
  shared: "/shared",
  favorites: "/favorites",
  recent: "/recent",
  documents: "/documents",
  fileRequests: "/file-requests",
  sync: "/sync",
  conflicts: "/conflicts",
  chooseSync: "/choose-sync",
  devices: "/devices",
  notifications: "/notifications",
  settings: "/settings",
  notificationSettings: "/settings/notifications",
  unsubscribe: "/unsubscribe",
  organization: "/organization",
  auditAlerts: "/organization/audit/alerts",
  fileTypes: "/organization/file-types",
  orgReports: "/organization/reports",
  orgTakedowns: "/organization/takedowns",
  status: "/status",
  admin: "/admin",
  signUp: "/sign-up",
  forgotPassword: "/forgot-password",
  resetPassword: "/reset-password",
  undoEmailChange: "/undo-email-change",
  signInAlert: "/sign-in-alert",
  invite: "/invite",
} as const;
export type PlainName = keyof typeof kPlainPaths;

export type RouteName = Route["name"];

export const kRouteNames: readonly RouteName[] = [
  "home", "files", "search", "teamDrives", "shared", "sharedItem", "favorites", "recent", "documents", "trash",
  "archived", "fileRequests", "itemLink", "sync", "conflicts", "chooseSync", "devices", "notifications", "settings",
  "notificationSettings", "unsubscribe", "billing", "organization", "audit", "auditAlerts", "fileTypes", "orgMember",
  "orgReports", "orgTakedowns", "status", "admin", "signIn", "signUp", "forgotPassword", "resetPassword",
  "undoEmailChange", "signInAlert", "invite", "checkoutReturn", "pay", "help", "notFound",
];

export const kPublicRoutes: ReadonlySet<RouteName> = new Set<RouteName>([
  "signIn", "signUp", "forgotPassword", "resetPassword", "undoEmailChange", "signInAlert", "unsubscribe", "invite",
  "checkoutReturn", "pay", "status",
]);

const kUuid = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const kSlug = /^[1-9A-HJ-NP-Za-km-z]{10}$/;
const kArticle = /^[a-z0-9-]{1,64}$/;
const kDate = /^\d{4}-\d{2}-\d{2}$/;
const kTransaction = /^txn_[a-z0-9]{26}$/;

export const isUuid = (v: string | null | undefined): v is string => typeof v === "string" && kUuid.test(v);
export const isSlug = (v: string) => kSlug.test(v);
export const isArticle = (v: string) => kArticle.test(v);
export const isTransaction = (v: string | null | undefined): v is string => typeof v === "string" && kTransaction.test(v);

// A `next` the sign-in screen may follow: an in-page path that is not the
// sign-in or sign-up screen and not a network-path reference.
export function isSafePath(path: string | null | undefined): path is string {
  if (typeof path !== "string" || !path.startsWith("/")) return false;
  if (path.startsWith("//") || path.startsWith("/\\")) return false;
  return !path.startsWith("/sign-in") && !path.startsWith("/sign-up");
}

function decode(segment: string | undefined): string | undefined {
  if (segment === undefined || segment === "") return undefined;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

const kPlainFirst = new Set<string>([
  "shared", "favorites", "recent", "documents", "sync", "conflicts", "notifications", "settings", "devices",
  "organization", "admin",
]);

function checkoutParams(q: URLSearchParams) {
  const out: { checkout?: string; organization?: string; canceled?: boolean } = {};
  const checkout = q.get("checkout");
  const organization = q.get("organization");
  if (isUuid(checkout)) out.checkout = checkout;
  if (isUuid(organization)) out.organization = organization;
  if (q.get("canceled") === "1") out.canceled = true;
  return out;
}

export function parseRoute(path: string, query = ""): Route {
  const q = new URLSearchParams(query);
  const raw = path.split("/").slice(1);
  const [first = "", second, third, fourth] = raw;
  const seg2 = decode(second);
  const select = q.get("select") ?? undefined;
  const drive = q.get("drive") ?? undefined;
  const previewRaw = q.get("preview");
  const preview = isUuid(previewRaw) ? previewRaw : undefined;
  const count = raw.filter((s, i) => s !== "" || i === 0).length;

  if (first === "" && !select && !drive && !preview) return { name: "home" };
  if (first === "" || first === "files" || (first === "folders" && second !== undefined && second !== "")) {
    const route: Extract<Route, { name: "files" }> = { name: "files" };
    if (first === "folders" && seg2 !== undefined) route.nodeId = seg2;
    if (select) route.select = select;
    if (drive) route.drive = drive;
    if (preview) route.preview = preview;
    if (q.get("archived") === "1") route.archived = true;
    return route;
  }
  if (first === "shared" && isUuid(second) && isUuid(third)) {
    const route: Extract<Route, { name: "sharedItem" }> = { name: "sharedItem", namespaceId: second, rootId: third };
    if (isUuid(fourth)) route.nodeId = fourth;
    if (q.get("preview") === "1") route.preview = true;
    if (q.get("comments") === "1") route.comments = true;
    return route;
  }
  if (first === "drives") return seg2 !== undefined ? { name: "teamDrives", drive: seg2 } : { name: "teamDrives" };
  if (first === "search") return parseSearch(q);
  if (first === "trash") {
    const route: Extract<Route, { name: "trash" }> = { name: "trash" };
    if (seg2 !== undefined) route.nodeId = seg2;
    if (isUuid(drive)) route.drive = drive;
    return route;
  }
  if (first === "archived" && !second) return isUuid(drive) ? { name: "archived", drive } : { name: "archived" };
  if (first === "f" && raw.length === 2 && second !== undefined && isSlug(second)) {
    return q.get("comments") === "1" ? { name: "itemLink", slug: second, comments: true } : { name: "itemLink", slug: second };
  }
  if (count === 1 && first === "choose-sync") return { name: "chooseSync" };
  if (count === 1 && first === "file-requests") return { name: "fileRequests" };
  if (first === "organization") {
    const rest = raw.slice(1).filter((s) => s !== "");
    if (rest.length === 1 && rest[0] === "file-types") return { name: "fileTypes" };
    if (rest.length === 1 && rest[0] === "reports") return { name: "orgReports" };
    if (rest.length === 1 && rest[0] === "takedowns") return { name: "orgTakedowns" };
    if (rest.length === 2 && rest[0] === "members") {
      const id = decode(rest[1]);
      if (isUuid(id)) return { name: "orgMember", userId: id };
    }
    if (rest.length === 2 && rest[0] === "audit" && rest[1] === "alerts") return { name: "auditAlerts" };
    if (rest.length === 1 && rest[0] === "audit") {
      const event = q.get("event");
      return isUuid(event) ? { name: "audit", event } : { name: "audit" };
    }
  }
  if (first === "help") return seg2 !== undefined && isArticle(seg2) ? { name: "help", article: seg2 } : { name: "help" };
  if (first === "sign-in") {
    const next = q.get("next");
    return isSafePath(next) ? { name: "signIn", next } : { name: "signIn" };
  }
  const named: Record<string, PlainName> = {
    "sign-up": "signUp",
    "forgot-password": "forgotPassword",
    "reset-password": "resetPassword",
    "undo-email-change": "undoEmailChange",
    "sign-in-alert": "signInAlert",
  };
  if (named[first]) return { name: named[first] };
  if (first === "unsubscribe" && count === 1) return { name: "unsubscribe" };
  if (first === "settings" && second === "notifications" && raw.length === 2) return { name: "notificationSettings" };
  if (first === "invite") return { name: "invite" };
  if (first === "status" && count === 1) return { name: "status" };
  if (first === "pay") {
    const route: Extract<Route, { name: "pay" }> = { name: "pay" };
    const rest = raw.slice(1);
    if (rest.length === 3 && (rest[0] === "web" || rest[0] === "desktop") && isUuid(rest[1]) && isUuid(rest[2])) {
      route.returnTo = rest[0];
      route.organization = rest[1];
      route.checkout = rest[2];
    }
    const txn = q.get("_ptxn");
    if (isTransaction(txn)) route.transaction = txn;
    return route;
  }
  if (first === "checkout" && second === "return") return { name: "checkoutReturn", ...checkoutParams(q) };
  if (first === "billing") return { name: "billing", ...checkoutParams(q) };
  if (kPlainFirst.has(first) && (second === undefined || second === "")) return { name: first as PlainName };
  return { name: "notFound", path };
}

function parseSearch(q: URLSearchParams): Route {
  const route: Extract<Route, { name: "search" }> = { name: "search" };
  const text = q.get("q");
  if (text !== null) route.q = text;
  const types = q.getAll("type").filter((t): t is SearchType => (kSearchTypes as readonly string[]).includes(t));
  if (types.length) route.types = types;
  const modified = q.get("modified");
  if (modified && (kModified as readonly string[]).includes(modified)) route.modified = modified as (typeof kModified)[number];
  if (route.modified === "custom") {
    const from = q.get("from");
    const to = q.get("to");
    if (from && kDate.test(from)) route.from = from;
    if (to && kDate.test(to)) route.to = to;
  }
  const tags = q.getAll("tag").filter((t) => t !== "");
  if (tags.length) route.tags = tags;
  const within = q.get("in");
  if (within) route.within = within;
  if (q.get("sort") === "modified") route.sort = "modified";
  if (q.get("archived") === "1") route.archived = true;
  const drive = q.get("drive");
  if (drive) route.drive = drive;
  return route;
}

function withQuery(path: string, pairs: Array<[string, string | undefined]>): string {
  const q = new URLSearchParams();
  for (const [k, v] of pairs) if (v !== undefined) q.append(k, v);
  const text = q.toString();
  return text ? `${path}?${text}` : path;
}

const flag = (on: boolean | undefined) => (on ? "1" : undefined);
const enc = encodeURIComponent;

export function routePath(route: Route): string {
  switch (route.name) {
    case "home":
      return "/";
    case "files":
      return withQuery(route.nodeId !== undefined ? `/folders/${enc(route.nodeId)}` : "/files", [
        ["select", route.select],
        ["drive", route.drive],
        ["preview", route.preview],
        ["archived", flag(route.archived)],
      ]);
    case "search":
      return withQuery("/search", [
        ["q", route.q],
        ...(route.types ?? []).map((t): [string, string] => ["type", t]),
        ["modified", route.modified],
        ["from", route.modified === "custom" ? route.from : undefined],
        ["to", route.modified === "custom" ? route.to : undefined],
        ...(route.tags ?? []).map((t): [string, string] => ["tag", t]),
        ["in", route.within],
        ["sort", route.sort],
        ["archived", flag(route.archived)],
        ["drive", route.drive],
      ]);
    case "teamDrives":
      return route.drive !== undefined ? `/drives/${enc(route.drive)}` : "/drives";
    case "sharedItem": {
      const base = `/shared/${route.namespaceId}/${route.rootId}`;
      const path = route.nodeId !== undefined && route.nodeId !== route.rootId ? `${base}/${route.nodeId}` : base;
      return withQuery(path, [["preview", flag(route.preview)], ["comments", flag(route.comments)]]);
    }
    case "trash":
      return withQuery(route.nodeId !== undefined ? `/trash/${enc(route.nodeId)}` : "/trash", [["drive", route.drive]]);
    case "archived":
      return withQuery("/archived", [["drive", route.drive]]);
    case "itemLink":
      return withQuery(`/f/${route.slug}`, [["comments", flag(route.comments)]]);
    case "audit":
      return withQuery("/organization/audit", [["event", route.event]]);
    case "orgMember":
      return `/organization/members/${enc(route.userId)}`;
    case "signIn":
      return withQuery("/sign-in", [["next", isSafePath(route.next) ? route.next : undefined]]);
    case "billing":
    case "checkoutReturn":
      return withQuery(route.name === "billing" ? "/billing" : "/checkout/return", [
        ["checkout", route.checkout],
        ["organization", route.organization],
        ["canceled", flag(route.canceled)],
      ]);
    case "pay": {
      const full = route.returnTo && route.organization && route.checkout;
      const path = full ? `/pay/${route.returnTo}/${route.organization}/${route.checkout}` : "/pay";
      return route.transaction ? `${path}?_ptxn=${enc(route.transaction)}` : path;
    }
    case "help":
      return route.article !== undefined ? `/help/${route.article}` : "/help";
    case "notFound":
      return route.path ?? "/not-found";
    default:
      return kPlainPaths[route.name];
  }
}

// Splits "/path?query" (an href without its "#").
export function parseLocation(location: string): Route {
  const at = location.indexOf("?");
  return at < 0 ? parseRoute(location) : parseRoute(location.slice(0, at), location.slice(at + 1));
}

export function href(route: Route): string {
  return "#" + routePath(route);
}

// The screen shown for a requested route: signed-in users see an imposed
// route first and never the public screens but `status`; signed-out users
// see public routes only.
export function gateRoute(route: Route, signedIn: boolean, imposed: Route | null): Route {
  if (signedIn) {
    if (imposed) return imposed;
    if (kPublicRoutes.has(route.name) && route.name !== "status") return { name: "home" };
    return route;
  }
  return kPublicRoutes.has(route.name) ? route : { name: "signIn" };
}

export const isPublicRoute = (route: Route) => kPublicRoutes.has(route.name);

// The section and page the sidebar marks for a route.
export function pageOf(name: RouteName): RouteName {
  switch (name) {
    case "sharedItem": return "shared";
    case "auditAlerts": return "audit";
    case "orgMember":
    case "orgReports":
    case "orgTakedowns": return "organization";
    default: return name;
  }
}

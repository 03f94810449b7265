// Which error page a failure shows.
import { DriveError } from "../api/errors";

export type ErrorKind = "notFound" | "forbidden" | "ipNotAllowed" | "unauthorized" | "rateLimited" | "offline" | "server";

export function errorKind(error: unknown, online: boolean): ErrorKind {
  if (error instanceof DriveError) {
    if (error.code === "ip_not_allowed") return "ipNotAllowed";
    const s = error.status;
    if (s === 401) return "unauthorized";
    if (s === 403) return "forbidden";
    if (s === 404 || s === 410) return "notFound";
    if (s === 429) return "rateLimited";
    if (s >= 500) return "server";
    if (!online || s === 0) return "offline";
    return "server";
  }
  return online ? "server" : "offline";
}

export const kErrorCodes: Record<ErrorKind, string | null> = {
  notFound: "404",
  forbidden: "403",
  ipNotAllowed: "403",
  unauthorized: "401",
  rateLimited: "429",
  offline: null,
  server: "500",
};

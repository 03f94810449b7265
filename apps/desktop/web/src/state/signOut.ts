// Sign-out by the user: tell the service, then forget the session, the
// chosen organization and every cached query, and show the sign-in screen.
import type { QueryClient } from "@tanstack/react-query";
import { local, writeKey } from "../session/storage";
import type { DriveApp } from "./context";

export async function signOutByUser(app: DriveApp, queries: QueryClient): Promise<void> {
  await app.api.POST("/v1/auth/logout", { body: {} }).catch(() => undefined);
  await app.session.clear();
  writeKey(local, "drive.organization", null);
  queries.clear();
  app.navigate({ name: "signIn" });
}

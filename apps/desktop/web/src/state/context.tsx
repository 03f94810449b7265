// The page context every screen reads: API client, session, device,
// route and navigation, and the native services inside the shell.
import { createContext, useContext, type ReactNode } from "react";
import type { Api } from "../api/client";
import type { DesktopService, SyncService } from "../bridge/services";
import type { Chunker } from "../core/chunker";
import type { Device } from "../session/device";
import type { Notice } from "../session/notice";
import type { Session } from "../session/session";
import type { Route } from "../routes/routes";

export interface DriveApp {
  api: Api;
  session: Session;
  notice: Notice;
  device: Device;
  platform: "desktop";
  route: Route;
  navigate: (route: Route, options?: { replace?: boolean }) => void;
  href: (route: Route) => string;
  coreInfo: () => Promise<unknown>;
  sync?: SyncService | undefined;
  desktop?: DesktopService | undefined;
  chunker?: Chunker | undefined;
  openExternal: (url: string) => Promise<void>;
  reportError: (error: unknown, source: string) => void;
}

const Context = createContext<DriveApp | null>(null);

export function DriveAppProvider({ value, children }: { value: DriveApp; children: ReactNode }) {
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useDriveApp(): DriveApp {
  const app = useContext(Context);
  if (!app) throw new Error("useDriveApp must be used inside <DriveAppProvider>");
  return app;
}

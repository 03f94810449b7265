// Typed access to the fake shell for vitest.
import type { ShellBridge } from "../../src/bridge/shell";
import "./fake-native.js";
import "./fake-shell.js";

export interface FakeShell {
  bridge: ShellBridge;
  state: {
    serviceUrl: string | null;
    session: { accessToken: string; refreshToken: string; expiresAt: number; userId: string; deviceId: string } | null;
    wipe: string | null;
    deviceName: unknown;
    version: unknown;
    syncStatus: unknown;
    native?: Record<string, unknown>;
  };
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  commands(): string[];
  script(command: string, answer: { resolve?: unknown; reject?: unknown; hold?: Promise<unknown> }): void;
  emit(event: string, payload: unknown): void;
  // Hands files to the program as a drop on its icon would.
  drop(files: Array<{ name: string; content?: string; size?: number }>): void;
  native: { state: Record<string, unknown> & { labels: unknown; drives: Array<Record<string, unknown>> }; status(): unknown; publish(): void } | null;
  listening(event: string): number;
  releaseListens(): void;
}

// The state to start from, and the events whose listen calls wait for
// releaseListens().
export type FakeShellConfig = Partial<FakeShell["state"]> & { heldListens?: string[] };

export function createFakeShell(config: FakeShellConfig = {}): FakeShell {
  return (globalThis as unknown as { __createFakeShell(c: unknown): FakeShell }).__createFakeShell(config);
}

// Installs a fake shell on a (possibly stand-in) window for the test.
export function installShell(config: FakeShellConfig = {}): FakeShell {
  const shell = createFakeShell(config);
  const g = globalThis as unknown as { window?: Record<string, unknown> };
  if (!g.window) g.window = globalThis as unknown as Record<string, unknown>;
  g.window.__ULO_SHELL__ = true;
  g.window.__ULO_BRIDGE__ = shell.bridge;
  return shell;
}

export function removeShell(): void {
  const g = globalThis as unknown as { window?: Record<string, unknown> };
  if (g.window) {
    delete g.window.__ULO_SHELL__;
    delete g.window.__ULO_BRIDGE__;
  }
}

// Renders a screen inside the page's providers, against a scripted API or
// the contract service.
import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render } from "@testing-library/react";
import type { ChildProcess } from "node:child_process";
import type { ReactNode } from "react";
import { afterAll, afterEach, beforeAll } from "vitest";
import { I18nextProvider } from "react-i18next";
import { createApi, type Api } from "../../src/api/client";
import { DriveAppProvider, type DriveApp } from "../../src/state/context";
import { makeQueryClient } from "../../src/state/queries/common";
import { href } from "../../src/routes/routes";
import { startTranslations } from "../../src/i18n/i18n";
import { createNotice } from "../../src/session/notice";
import { createSession } from "../../src/session/session";
import { Control, startService } from "../service";

export type Answer = { status: number; body?: unknown };

async function mount(ui: ReactNode, api: Api, extra: Partial<DriveApp>) {
  const i18n = await startTranslations("en");
  const notice = createNotice();
  const session = createSession({ notice, localStorage: () => window.localStorage });
  const navigated: unknown[] = [];
  const app: DriveApp = {
    api, session, notice, device: { name: "d", platform: "linux" }, platform: "desktop", route: { name: "signIn" },
    navigate: (r) => navigated.push(r), href, coreInfo: async () => null, openExternal: async () => undefined, reportError: () => undefined,
    ...extra,
  };
  const queries = makeQueryClient(session);
  const view = render(
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={queries}>
        <DriveAppProvider value={app}>{ui}</DriveAppProvider>
      </QueryClientProvider>
    </I18nextProvider>,
  );
  return { ...view, navigated, session, notice, i18n };
}

export async function renderPage(ui: ReactNode, answers: Record<string, Answer | ((body: unknown) => Answer)>, extra: Partial<DriveApp> = {}) {
  const sent: Array<{ method: string; path: string; body: unknown }> = [];
  const fetch = (async (url: string, init: RequestInit) => {
    const path = new URL(url).pathname;
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    sent.push({ method: init.method ?? "GET", path, body });
    const a = answers[`${init.method} ${path}`];
    const answer = typeof a === "function" ? a(body) : (a ?? { status: 501, body: { code: "not_implemented" } });
    return new Response(answer.body === undefined ? null : JSON.stringify(answer.body), { status: answer.status });
  }) as unknown as typeof globalThis.fetch;
  const api = createApi({ baseUrl: "http://svc", tokenSource: () => null, onUnauthorized: async () => false, onReauth: async () => false, fetch });
  return { ...(await mount(ui, api, extra)), sent };
}

// The screen talks to the contract service at `address` with `token`.
export function renderWithService(ui: ReactNode, address: string, token: string, extra: Partial<DriveApp> = {}) {
  const api = createApi({ baseUrl: address, tokenSource: () => token, onUnauthorized: async () => false, onReauth: async () => false });
  return mount(ui, api, extra);
}

// The contract service of one test file: started before its tests and
// ended after them; each test's screen is unmounted after it.
export function serviceForFile(): { readonly address: string; readonly control: Control } {
  let running: { address: string; child: ChildProcess; control: Control } | undefined;
  beforeAll(async () => {
    const started = await startService(0, window.location.origin);
    running = { ...started, control: new Control(started.address) };
  });
  afterAll(async () => {
    const child = running!.child;
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    await exited;
  });
  afterEach(cleanup);
  return {
    get address() { return running!.address; },
    get control() { return running!.control; },
  };
}

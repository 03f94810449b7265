// Start of the page: translations, then the session's start and the device
// description together, then the query cache and the first render.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { I18nextProvider } from "react-i18next";
import "@fontsource-variable/dm-sans";
import "@fontsource-variable/manrope";
import "./fonts.css";
import "./styles.css";
import { createApi } from "./api/client";
import { coreInfo, openExternal, reportError } from "./bridge/bridge";
import { createChunker } from "./core/chunker";
import { shellServices } from "./bridge/services";
import { startTranslations } from "./i18n/i18n";
import { readLanguage } from "./i18n/language";
import { defaultDevice, fillDevice } from "./session/device";
import { createNotice } from "./session/notice";
import { createSession } from "./session/session";
import { local } from "./session/storage";
import { staffToken } from "./session/staffView";
import { makeQueryClient } from "./state/queries/common";
import { LocaleProvider, ThemeProvider } from "./state/preferences";
import { Root } from "./app/Root";
import { createReauthPrompt } from "./screens/reauthPrompt";

async function start(): Promise<void> {
  const i18n = await startTranslations(readLanguage(local));
  const notice = createNotice();
  const session = createSession({ notice, localStorage: local });
  const services = shellServices(() => session.reload());
  const device = defaultDevice(navigator.userAgent);
  await Promise.all([session.init(), fillDevice(device)]);

  const prompt = createReauthPrompt();
  const api = createApi({
    baseUrl: __API_ORIGIN__,
    tokenSource: () => staffToken() ?? session.getAccessToken(),
    onUnauthorized: async () => (staffToken() ? false : session.refresh()),
    onReauth: () => prompt.ask(),
  });
  const queries = makeQueryClient(session);
  session.onSignedOut(() => queries.clear());

  const element = document.getElementById("root");
  if (!element) throw new Error("missing #root");
  const base = { api, session, notice, device, platform: "desktop" as const, coreInfo, openExternal, reportError, chunker: createChunker(), ...services };
  createRoot(element).render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <ThemeProvider>
          <LocaleProvider i18n={i18n}>
            <QueryClientProvider client={queries}>
              <Root base={base} prompt={prompt} />
            </QueryClientProvider>
          </LocaleProvider>
        </ThemeProvider>
      </I18nextProvider>
    </StrictMode>,
  );
}

void start();

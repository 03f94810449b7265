// The native side's request to show a screen ("app://navigate"): the
// sync screens by name, and "about" as the settings screen scrolled to
// its about section.
import { useEffect } from "react";
import { subscribePayloads } from "../bridge/bridge";
import type { Route } from "../routes/routes";
import { requestAboutScroll } from "./aboutScroll";

export function useNativeNavigation(inShell: boolean, navigate: (route: Route) => void): void {
  useEffect(() => {
    if (!inShell) return;
    return subscribePayloads<{ route?: string }>("app://navigate", (payload) => {
      const name = payload?.route;
      if (name === "sync" || name === "chooseSync" || name === "conflicts") navigate({ name });
      else if (name === "about") {
        navigate({ name: "settings" });
        requestAboutScroll();
      }
    });
  }, [inShell, navigate]);
}

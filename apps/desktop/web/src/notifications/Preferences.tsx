// The notification settings screen: one row per type with a switch per
// channel. A change shows at once and is sent for that one type; a failure
// restores the previous preferences and shows its message.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { NotificationDesktopSections } from "../desktop/DesktopSettings";
import { useFailureText, usePreferences } from "./hooks";
import { preferencesQuery } from "../state/queries/notifications";
import { Banner, Switch } from "../ui/kit";
import "./notifications.css";
import { applySwitch, kChannels, replaceType, switchState, type Channel, type Preferences, type TypePreference } from "./preferences";


export function NotificationSettings() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const prefs = usePreferences();
  const failure = useFailureText();
  const [message, setMessage] = useState<string | null>(null);

  const kKey = preferencesQuery(api).queryKey;
  const change = async (pref: TypePreference, channel: Channel, on: boolean) => {
    const next = applySwitch(pref, channel, on);
    const before = queries.getQueryData(kKey);
    if (!next || !before) return;
    setMessage(null);
    queries.setQueryData(kKey, replaceType(before, next));
    try {
      const { type, inApp, email, push } = next;
      const answer = await api.check(api.PUT<Preferences>("/v1/notification-preferences", { body: { types: [{ type, inApp, email, push }] } }));
      queries.setQueryData(kKey, answer);
    } catch (error) {
      queries.setQueryData(kKey, before);
      setMessage(failure(error));
    }
  };

  return (
    <section className="screen" data-screen="notificationSettings">
      <h1>{t("notifications.preferences.title")}</h1>
      {message ? <Banner tone="danger">{message}</Banner> : null}
      {prefs.isError ? <Banner tone="danger">{failure(prefs.error)}</Banner> : null}
      <ul className="preferences">
        {(prefs.data?.types ?? []).map((p) => {
          const name = t(`notifications.preferences.types.${p.type}`, { defaultValue: p.type });
          return (
            <li key={p.type} className="preference" data-testid={`pref-${p.type}`}>
              <div className="preference-text">
                <strong>{name}</strong>
                <small>{t(`notifications.preferences.types.${p.type}Body`, { defaultValue: "" })}</small>
              </div>
              <div className="preference-channels">
                {kChannels.map((c) => {
                  const state = switchState(p, c);
                  const channel = t(`notifications.preferences.channels.${c}`);
                  return (
                    <div key={c} className="preference-channel">
                      <Switch aria-label={`${name} ${channel}`} isSelected={p[c]} isDisabled={state !== "open"} onChange={(on) => void change(p, c, on)}>
                        {channel}
                      </Switch>
                      {state === "locked" ? <small>{t("notifications.preferences.locked")}</small> : null}
                      {state === "needsInApp" ? <small>{t("notifications.preferences.pushHint")}</small> : null}
                    </div>
                  );
                })}
              </div>
            </li>
          );
        })}
      </ul>
      <p>{t("notifications.preferences.accountNote")}</p>
      <p>{t("notifications.preferences.pushNote")}</p>
      <NotificationDesktopSections />
    </section>
  );
}

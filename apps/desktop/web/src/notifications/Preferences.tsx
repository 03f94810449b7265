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
      {message ? <p role="alert">{message}</p> : null}
      {prefs.isError ? <p role="alert">{failure(prefs.error)}</p> : null}
      <table className="preferences">
        <thead>
          <tr><th />{kChannels.map((c) => <th key={c}>{t(`notifications.preferences.channels.${c}`)}</th>)}</tr>
        </thead>
        <tbody>
          {(prefs.data?.types ?? []).map((p) => (
            <tr key={p.type} data-testid={`pref-${p.type}`}>
              <th>
                <div>{t(`notifications.preferences.types.${p.type}`, { defaultValue: p.type })}</div>
                <small>{t(`notifications.preferences.types.${p.type}Body`, { defaultValue: "" })}</small>
              </th>
              {kChannels.map((c) => {
                const state = switchState(p, c);
                const label = `${t(`notifications.preferences.types.${p.type}`, { defaultValue: p.type })} ${t(`notifications.preferences.channels.${c}`)}`;
                return (
                  <td key={c}>
                    <input type="checkbox" role="switch" aria-label={label} checked={p[c]} disabled={state !== "open"} onChange={(e) => void change(p, c, e.target.checked)} />
                    {state === "locked" ? <small>{t("notifications.preferences.locked")}</small> : null}
                    {state === "needsInApp" ? <small>{t("notifications.preferences.pushHint")}</small> : null}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <p>{t("notifications.preferences.accountNote")}</p>
      <p>{t("notifications.preferences.pushNote")}</p>
      <NotificationDesktopSections />
    </section>
  );
}

// "On this computer" at the end of the notification settings: the five
// native alert switches, each change read back.
import { useId, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { Switches } from "../bridge/records";
import { Placeholders } from "../ui/desktopParts";
import { Banner, Switch } from "../ui/kit";
import "./desktop.css";
import { desktopNotificationsQuery } from "../state/queries/desktop";

export const kSwitchKeys = ["conflicts", "errors", "quota", "updates", "server"] as const;

export function DesktopSwitches() {
  const { t } = useTranslation();
  const ids = useId();
  const { desktop } = useDriveApp();
  const queries = useQueryClient();
  const switches = useQuery(desktopNotificationsQuery(desktop));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState(false);
  if (!desktop?.notifications || !desktop.setNotifications) return null;
  const change = async (key: keyof Switches, value: boolean) => {
    setSaving(true);
    setError(false);
    try {
      await desktop.setNotifications({ ...switches.data!, [key]: value });
    } catch {
      setError(true);
    }
    setSaving(false);
    await queries.invalidateQueries({ queryKey: desktopNotificationsQuery(desktop).queryKey });
  };
  return (
    <section className="card" data-testid="desktop-switches">
      <h2>{t("desktop.switches.title")}</h2>
      <p>{t("desktop.switches.text")}</p>
      {switches.isPending ? <Placeholders count={4} /> : null}
      {switches.data
        ? kSwitchKeys.map((k) => (
            <div key={k} className="desktop-switch">
              <Switch isSelected={switches.data[k]} isDisabled={saving} aria-describedby={`${ids}-${k}`} onChange={(v) => void change(k, v)}>
                {t(`desktop.switches.keys.${k}.label`)}
              </Switch>
              <p className="kit-help" id={`${ids}-${k}`}>{t(`desktop.switches.keys.${k}.description`)}</p>
            </div>
          ))
        : null}
      {error || switches.isError ? <Banner tone="danger">{t("desktop.switches.failed")}</Banner> : null}
      <p>{t("desktop.switches.note")}</p>
    </section>
  );
}

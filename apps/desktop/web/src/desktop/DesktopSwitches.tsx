// "On this computer" at the end of the notification settings: the five
// native alert switches, each change read back.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { Switches } from "../bridge/records";
import { Notice, Placeholders, Switch } from "../ui/desktopParts";
import { desktopNotificationsQuery } from "../state/queries/desktop";

export const kSwitchKeys = ["conflicts", "errors", "quota", "updates", "server"] as const;

export function DesktopSwitches() {
  const { t } = useTranslation();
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
            <Switch key={k} label={t(`desktop.switches.keys.${k}.label`)} description={t(`desktop.switches.keys.${k}.description`)}
              checked={switches.data[k]} disabled={saving} onChange={(v) => void change(k, v)} />
          ))
        : null}
      {error || switches.isError ? <Notice tone="danger" title={t("desktop.switches.failed")} /> : null}
      <p>{t("desktop.switches.note")}</p>
    </section>
  );
}

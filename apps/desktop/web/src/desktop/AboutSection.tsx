// "About and updates" on the settings screen: version, channel, update
// line with its button, launch at login and where the sign-in is kept.
import { useCallback, useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { About } from "../bridge/records";
import { registerAboutSection } from "./aboutScroll";
import { useFormats } from "../ui/desktopParts";
import { Button, RadioGroup, Switch } from "../ui/kit";
import "./desktop.css";
import { useUpdateStatus } from "./useUpdateStatus";
import { aboutButton, statusLines } from "./updateView";

export function AboutSection() {
  const { t } = useTranslation();
  const ids = useId();
  const { desktop } = useDriveApp();
  const f = useFormats();
  const update = useUpdateStatus(desktop);
  const [about, setAbout] = useState<About | null>(null);
  const ref = useRef<HTMLElement>(null);
  const ask = useCallback(() => {
    desktop?.about().then(setAbout, () => undefined);
  }, [desktop]);
  useEffect(ask, [ask]);
  const ready = Boolean(about);
  useEffect(() => (ready && ref.current ? registerAboutSection(ref.current) : undefined), [ready]);
  if (!desktop || !about) return null;
  const channel = update?.channel ?? about.channel;
  const button = aboutButton(update, about.updatesEnabled);
  const setLaunch = (value: boolean) => {
    desktop.setLaunchAtLogin(value).then((state) => setAbout((a) => a && { ...a, launchAtLogin: state }), ask);
  };
  return (
    <section className="card" ref={ref} data-testid="about-section">
      <h2>{t("desktop.about.title")}</h2>
      <p>{t("desktop.about.version")} <span dir="ltr">{about.version}</span></p>
      {about.updatesEnabled ? (
        <div className="about-channel">
          <RadioGroup label={t("desktop.about.channel")} value={channel} onChange={(c) => void desktop.setChannel(c as "stable" | "beta").catch(() => undefined).then(ask)}
            options={(["stable", "beta"] as const).map((c) => ({ key: c, text: t(`desktop.about.${c}`) }))} />
          <p className="kit-help">{t("desktop.about.channelHint")}</p>
        </div>
      ) : null}
      <div role="status" aria-live="polite" data-testid="update-line">
        {update ? statusLines(update).map((l, i) => (
          <div key={i}>{t(l.key, l.key === "desktop.about.lastChecked" ? { date: f.dateTime(l.values!.at as number) } : (l.values ?? {}))}</div>
        )) : null}
      </div>
      {button?.kind === "restart" ? <div><Button variant="primary" onPress={() => void desktop.installUpdate().catch(() => undefined)}>{t("desktop.about.restart")}</Button></div> : null}
      {button?.kind === "check" ? (
        <div><Button isDisabled={button.disabled} onPress={() => void desktop.checkForUpdates().catch(() => undefined)}>{t("desktop.about.check")}</Button></div>
      ) : null}
      {about.launchAtLogin !== null ? (
        <div className="desktop-switch">
          <Switch isSelected={about.launchAtLogin} aria-describedby={`${ids}-launch`} onChange={setLaunch}>{t("desktop.about.launch")}</Switch>
          <p className="kit-help" id={`${ids}-launch`}>{t("desktop.about.launchHint")}</p>
        </div>
      ) : null}
      <p data-testid="session-storage">{t(`desktop.about.storage.${about.sessionStorage}`)}</p>
    </section>
  );
}

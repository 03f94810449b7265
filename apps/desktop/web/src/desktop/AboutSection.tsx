// "About and updates" on the settings screen: version, channel, update
// line with its button, launch at login and where the sign-in is kept.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { About } from "../bridge/records";
import { registerAboutSection } from "./aboutScroll";
import { Switch, useFormats } from "../ui/desktopParts";
import { useUpdateStatus } from "./useUpdateStatus";
import { aboutButton, statusLines } from "./updateView";

export function AboutSection() {
  const { t } = useTranslation();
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
        <div role="radiogroup" aria-label={t("desktop.about.channel")}>
          {(["stable", "beta"] as const).map((c) => (
            <label key={c}>
              <input type="radio" name="channel" checked={channel === c}
                onChange={() => void desktop.setChannel(c).catch(() => undefined).then(ask)} /> {t(`desktop.about.${c}`)}
            </label>
          ))}
          <small>{t("desktop.about.channelHint")}</small>
        </div>
      ) : null}
      <div role="status" aria-live="polite" data-testid="update-line">
        {update ? statusLines(update).map((l, i) => (
          <div key={i}>{t(l.key, l.key === "desktop.about.lastChecked" ? { date: f.dateTime(l.values!.at as number) } : (l.values ?? {}))}</div>
        )) : null}
      </div>
      {button?.kind === "restart" ? <button type="button" onClick={() => void desktop.installUpdate().catch(() => undefined)}>{t("desktop.about.restart")}</button> : null}
      {button?.kind === "check" ? (
        <button type="button" disabled={button.disabled} onClick={() => void desktop.checkForUpdates().catch(() => undefined)}>{t("desktop.about.check")}</button>
      ) : null}
      {about.launchAtLogin !== null ? (
        <Switch label={t("desktop.about.launch")} description={t("desktop.about.launchHint")} checked={about.launchAtLogin} onChange={setLaunch} />
      ) : null}
      <p data-testid="session-storage">{t(`desktop.about.storage.${about.sessionStorage}`)}</p>
    </section>
  );
}

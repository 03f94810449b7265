// Announcements: the send form and the list for owners and admins, and the
// banner every member sees for the first live one not dismissed (the last
// 50 dismissed ids are kept in "drive.dismissedBroadcasts").
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { appendDismissed } from "../routes/organization";
import { local, readKey, writeKey } from "../session/storage";
import { useFailureText } from "./hooks";
import { isolate } from "../format/format";
import { useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, Field, Select } from "../ui/kit";
import "./notifications.css";
import { broadcastsQuery, notificationKeys } from "../state/queries/notifications";
import { broadcastForm, broadcastState, type Duration } from "./broadcasts";

const kDismissedKey = "drive.dismissedBroadcasts";

export function useBroadcasts(organizationId: string | undefined) {
  return useQuery(broadcastsQuery(useDriveApp().api, organizationId));
}

// Owners and admins of the organization manage its announcements; the
// service refuses anyone else, and an unknown role shows nothing.
const managesAnnouncements = (role: string | undefined) => role === "owner" || role === "admin";

const kDurations = ["day", "week", "month"] as const;

export function Announcements({ organizationId, role }: { organizationId: string; role?: string | undefined }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const manager = managesAnnouncements(role);
  const list = useBroadcasts(manager ? organizationId : undefined);
  const failure = useFailureText();
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [audience, setAudience] = useState<"everyone" | "admins">("everyone");
  const [duration, setDuration] = useState<Duration>("week");
  const [message, setMessage] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  if (!manager || !list.data) return null;
  const form = broadcastForm({ title, body, audience, duration }, Date.now());
  const refresh = () => void queries.invalidateQueries({ queryKey: notificationKeys.all });
  const send = async () => {
    if (!form.ok) return;
    setMessage(null);
    setSent(false);
    try {
      await api.check(api.POST("/v1/organizations/{organizationId}/broadcasts", { params: { organizationId }, body: form.body }));
      setTitle("");
      setBody("");
      setSent(true);
      refresh();
    } catch (error) {
      setMessage(failure(error));
    }
  };
  const end = async (id: string) => {
    try {
      await api.check(api.POST("/v1/organizations/{organizationId}/broadcasts/{id}/end", { params: { organizationId, id } }));
      refresh();
    } catch (error) {
      setMessage(failure(error));
    }
  };
  const audienceText = (a: string) => t(`notifications.broadcasts.${a === "admins" ? "admins" : "everyone"}`);
  return (
    <section className="card announcements" data-testid="announcements">
      <h2>{t("notifications.broadcasts.title")}</h2>
      {list.data.canSend ? (
        <form className="announcement-form" onSubmit={(e) => { e.preventDefault(); void send(); }}>
          <Field label={t("notifications.broadcasts.titleField")} value={title} maxLength={120} onChange={setTitle} />
          <Field label={t("notifications.broadcasts.body")} multiline value={body} maxLength={2000} onChange={setBody} />
          <div className="announcement-choices">
            <Select label={t("notifications.broadcasts.audience")} value={audience} onChange={(k) => setAudience(k === "admins" ? "admins" : "everyone")}
              options={(["everyone", "admins"] as const).map((k) => ({ key: k, text: audienceText(k) }))} />
            <Select label={t("notifications.broadcasts.duration")} value={duration} onChange={(k) => setDuration(k as Duration)}
              options={kDurations.map((d) => ({ key: d, text: t(`notifications.broadcasts.${d}`) }))} />
          </div>
          <div className="announcement-actions">
            <Button type="submit" variant="primary" isDisabled={!form.ok}>{t("notifications.broadcasts.send")}</Button>
          </div>
          {sent ? <Banner tone="success">{t("notifications.broadcasts.sent")}</Banner> : null}
          {message ? <Banner tone="danger">{message}</Banner> : null}
        </form>
      ) : (
        <p>{t("notifications.broadcasts.upgrade")}</p>
      )}
      <ul className="broadcast-list">
        {(list.data.items ?? []).map((b) => {
          const state = broadcastState(b);
          return (
            <li key={b.id} data-testid="broadcast">
              <strong><bdi>{b.title}</bdi></strong>{" "}
              <Chip tone={state === "live" ? "success" : "neutral"}>{t(`notifications.broadcasts.${state}`)}</Chip>{" "}
              <span className="broadcast-meta">
                {f.dateTime(b.createdAt)}{" · "}{audienceText(b.audience)}{" · "}{t("notifications.broadcasts.recipients", { count: b.recipients ?? 0 })}
                {b.createdBy ? <>{" · "}{t("notifications.broadcasts.from", { name: isolate(b.createdBy) })}</> : null}
              </span>
              {state === "live" ? <>{" "}<Button size="sm" onPress={() => void end(b.id)}>{t("notifications.broadcasts.end")}</Button></> : null}
            </li>
          );
        })}
      </ul>
      {message && !list.data.canSend ? <Banner tone="danger">{message}</Banner> : null}
    </section>
  );
}

function readDismissed(): string[] {
  try {
    const v: unknown = JSON.parse(readKey(local, kDismissedKey) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

export function BroadcastBanner({ organizationId }: { organizationId: string | undefined }) {
  const { t } = useTranslation();
  const list = useBroadcasts(organizationId);
  const [dismissed, setDismissed] = useState(readDismissed);
  const shown = (list.data?.items ?? []).find((b) => broadcastState(b) === "live" && !dismissed.includes(b.id));
  if (!shown) return null;
  return (
    <div data-testid="broadcast-banner">
      <Banner tone="info" dismissLabel={t("app.dismiss")} onDismiss={() => {
        const next = appendDismissed(dismissed, shown.id, 50);
        writeKey(local, kDismissedKey, JSON.stringify(next));
        setDismissed(next);
      }}>
        <strong><bdi>{shown.title}</bdi></strong>{" "}<bdi>{shown.body}</bdi>
        {shown.createdBy ? <>{" "}<span>{t("notifications.broadcasts.from", { name: isolate(shown.createdBy) })}</span></> : null}
      </Banner>
    </div>
  );
}

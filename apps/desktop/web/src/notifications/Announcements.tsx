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
import { broadcastsQuery, notificationKeys } from "../state/queries/notifications";
import { broadcastForm, broadcastState, type Duration } from "./broadcasts";

const kDismissedKey = "drive.dismissedBroadcasts";

export function useBroadcasts(organizationId: string | undefined) {
  return useQuery(broadcastsQuery(useDriveApp().api, organizationId));
}

export function Announcements({ organizationId, role }: { organizationId: string; role?: string | undefined }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const list = useBroadcasts(organizationId);
  const failure = useFailureText();
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [audience, setAudience] = useState<"everyone" | "admins">("everyone");
  const [duration, setDuration] = useState<Duration>("week");
  const [message, setMessage] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const manager = role === undefined ? list.data?.canSend === true : role === "owner" || role === "admin";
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
  return (
    <section className="card" data-testid="announcements">
      <h2>{t("notifications.broadcasts.title")}</h2>
      {list.data.canSend ? (
        <form onSubmit={(e) => { e.preventDefault(); void send(); }}>
          <label>{t("notifications.broadcasts.titleField")}<input value={title} maxLength={120} onChange={(e) => setTitle(e.target.value)} /></label>
          <label>{t("notifications.broadcasts.body")}<textarea value={body} maxLength={2000} onChange={(e) => setBody(e.target.value)} /></label>
          <label>{t("notifications.broadcasts.audience")}
            <select value={audience} onChange={(e) => setAudience(e.target.value as "everyone" | "admins")}>
              <option value="everyone">{t("notifications.broadcasts.everyone")}</option>
              <option value="admins">{t("notifications.broadcasts.admins")}</option>
            </select>
          </label>
          <label>{t("notifications.broadcasts.duration")}
            <select value={duration} onChange={(e) => setDuration(e.target.value as Duration)}>
              {(["day", "week", "month"] as const).map((d) => <option key={d} value={d}>{t(`notifications.broadcasts.${d}`)}</option>)}
            </select>
          </label>
          <button type="submit" disabled={!form.ok}>{t("notifications.broadcasts.send")}</button>
          {sent ? <p role="status">{t("notifications.broadcasts.sent")}</p> : null}
          {message ? <p role="alert">{message}</p> : null}
        </form>
      ) : (
        <p>{t("notifications.broadcasts.upgrade")}</p>
      )}
      <ul>
        {(list.data.items ?? []).map((b) => {
          const state = broadcastState(b);
          return (
            <li key={b.id} data-testid="broadcast">
              <strong>{b.title}</strong> <span>{t(`notifications.broadcasts.${state}`)}</span>{" "}
              <span>{t(`notifications.broadcasts.${b.audience === "admins" ? "admins" : "everyone"}`)}</span>{" "}
              <span>{t("notifications.broadcasts.recipients", { count: b.recipients ?? 0 })}</span>{" "}
              {b.createdBy ? <span>{t("notifications.broadcasts.from", { name: b.createdBy })}</span> : null}
              {state === "live" ? <button type="button" onClick={() => void end(b.id)}>{t("notifications.broadcasts.end")}</button> : null}
            </li>
          );
        })}
      </ul>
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
    <div className="banner info" data-testid="broadcast-banner">
      <strong>{shown.title}</strong> <span>{shown.body}</span>{" "}
      {shown.createdBy ? <span>{t("notifications.broadcasts.from", { name: shown.createdBy })}</span> : null}
      <button type="button" onClick={() => {
        const next = appendDismissed(dismissed, shown.id, 50);
        writeKey(local, kDismissedKey, JSON.stringify(next));
        setDismissed(next);
      }}>{t("app.dismiss")}</button>
    </div>
  );
}

// The office editor: asks the service for an editor session, posts its
// credentials into a frame on the office editor's origin, and speaks the
// host-page messages with that frame only.
import { Button } from "../../ui/kit";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { DriveError } from "../../api/errors";
import { useDriveApp } from "../../state/context";
import type { Item } from "../rules";
import { acceptedActionUrl, editorErrorKind, frameName, kReadyWaitMs, messageEffect, parseMessage, type EditorErrorKind } from "./rules";

interface Session {
  actionUrl: URL;
  accessToken: string;
  accessTokenTtl: number;
}

export function OfficeEditor({ namespaceId, item, onClose, onSeePlans }: { namespaceId: string; item: Item; onClose: () => void; onSeePlans: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [attempt, setAttempt] = useState(0);
  const [session, setSession] = useState<Session | null>(null);
  const [error, setError] = useState<EditorErrorKind | null>(null);
  const [ready, setReady] = useState(false);
  const frame = useRef<HTMLIFrameElement>(null);
  const form = useRef<HTMLFormElement>(null);
  const name = frameName(item.id);

  useEffect(() => {
    let live = true;
    setSession(null);
    setError(null);
    setReady(false);
    api
      .check(api.POST<{ actionUrl?: unknown; accessToken?: string; accessTokenTtl?: number }>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/editor", {
        params: { namespaceId, nodeId: item.id },
        body: { origin: window.location.origin },
      }))
      .then(
        (answer) => {
          if (!live) return;
          const url = acceptedActionUrl(answer?.actionUrl, __EDITOR_ORIGIN__);
          if (!url) return setError("generic");
          setSession({ actionUrl: url, accessToken: String(answer.accessToken ?? ""), accessTokenTtl: Number(answer.accessTokenTtl ?? 0) });
        },
        (e: unknown) => live && setError(e instanceof DriveError ? editorErrorKind(e.status, e.code) : "generic"),
      );
    return () => {
      live = false;
    };
  }, [api, namespaceId, item.id, attempt]);

  useEffect(() => {
    if (!session) return;
    form.current?.submit();
    const timer = setTimeout(() => setReady(true), kReadyWaitMs);
    const origin = session.actionUrl.origin;
    const onMessage = (e: MessageEvent) => {
      if (e.origin !== origin || !frame.current || e.source !== frame.current.contentWindow) return;
      const message = parseMessage(e.data);
      if (!message) return;
      const effect = messageEffect(message);
      if (effect === "readyAndAnswer") {
        frame.current.contentWindow?.postMessage(JSON.stringify({ MessageId: "Host_PostmessageReady", SendTime: Date.now(), Values: {} }), origin);
        setReady(true);
      } else if (effect === "ready") setReady(true);
      else if (effect === "close") onClose();
    };
    window.addEventListener("message", onMessage);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("message", onMessage);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);

  if (error) {
    return (
      <div className="viewer-state" data-testid="editor-error">
        <p>{t(`viewer.editor.errors.${error}`)}</p>
        {error === "planRequired" ? <Button size="sm" onPress={onSeePlans}>{t("viewer.seePlans")}</Button> : null}
        {error === "unavailable" || error === "generic" ? <Button size="sm" onPress={() => setAttempt(attempt + 1)}>{t("viewer.tryAgain")}</Button> : null}
        <Button size="sm" onPress={onClose}>{t("viewer.editor.backToPreview")}</Button>
      </div>
    );
  }
  if (!session) return <div className="viewer-state"><span className="spinner" />{t("viewer.editor.opening")}</div>;
  return (
    <div className="office-editor">
      <form ref={form} method="post" action={session.actionUrl.href} target={name} hidden>
        <input type="hidden" name="access_token" value={session.accessToken} />
        <input type="hidden" name="access_token_ttl" value={String(session.accessTokenTtl)} />
      </form>
      <iframe ref={frame} name={name} title={t("viewer.editor.editing", { name: item.name })} allow="clipboard-read; clipboard-write; fullscreen" data-testid="office-frame" />
      {!ready ? <div className="editor-cover"><span className="spinner" />{t("viewer.editor.opening")}</div> : null}
    </div>
  );
}

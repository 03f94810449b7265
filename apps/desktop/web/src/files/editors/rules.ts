// Rules of the in-place editors: the office editor's error kinds, which
// editor addresses are accepted, the frame's window name and the host-page
// messages.

export type EditorErrorKind = "unavailable" | "unsupported" | "tooLarge" | "planRequired" | "forbidden" | "generic";

export const kReadyWaitMs = 20_000;
export const kFramePrefix = "drive-office-editor-";

export function editorErrorKind(status: number | undefined, code: string | undefined): EditorErrorKind {
  switch (code) {
    case "editor_unavailable": return "unavailable";
    case "editor_unsupported_type": return "unsupported";
    case "editor_too_large": return "tooLarge";
    case "plan_required":
    case "plan_upgrade_required": return "planRequired";
  }
  if (status === 402) return "planRequired";
  if (status === 403 || status === 404) return "forbidden";
  if (status === 503) return "unavailable";
  return "generic";
}

// The editor address is used only when it lies on the configured office
// editor origin: the form carries the access token, so it must not be
// posted anywhere else.
export function acceptedActionUrl(actionUrl: unknown, editorOrigin: string): URL | null {
  if (typeof actionUrl !== "string") return null;
  let url: URL;
  try {
    url = new URL(actionUrl);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  return url.origin === editorOrigin ? url : null;
}

export function frameName(nodeId: string): string {
  return kFramePrefix + nodeId.replace(/[^A-Za-z0-9-]/g, "");
}

export interface HostMessage {
  MessageId: string;
  SendTime?: number;
  Values: Record<string, unknown>;
}

export function parseMessage(data: unknown): HostMessage | null {
  let value = data;
  if (typeof data === "string") {
    try {
      value = JSON.parse(data);
    } catch {
      return null;
    }
  }
  if (value === null || typeof value !== "object") return null;
  const record = value as Record<string, unknown>;
  if (typeof record.MessageId !== "string" || record.MessageId === "") return null;
  const values = record.Values !== null && typeof record.Values === "object" ? (record.Values as Record<string, unknown>) : {};
  return { MessageId: record.MessageId, Values: values };
}

export type MessageEffect = "ready" | "readyAndAnswer" | "close" | null;

export function messageEffect(message: HostMessage): MessageEffect {
  if (message.MessageId === "App_LoadingStatus") {
    if (message.Values.Status === "Frame_Ready") return "readyAndAnswer";
    if (message.Values.Status === "Document_Loaded") return "ready";
    return null;
  }
  return message.MessageId === "UI_Close" ? "close" : null;
}

const kUtf8Names = new Set(["utf-8", "utf8", "us-ascii"]);
export function convertsEncoding(encoding: string | null | undefined): boolean {
  return Boolean(encoding) && !kUtf8Names.has(encoding!.toLowerCase());
}

// The preview rules: pure decisions about what a preview shows and how the
// overlay reacts, independent of the screen. Safe to call from anywhere.

export type Reason =
  | "unsupported" | "tooLarge" | "tooManyBlocks" | "empty" | "notEntitled" | "conversionFailed"
  | "conversionTimeout" | "conversionUnavailable" | "mismatch" | "cantPlay" | "failed" | "expired";

export interface PreviewRecord {
  status?: string;
  previewUrl?: string;
  kind?: string;
  reason?: string;
  revisionId?: string;
  contentType?: string;
  posterUrl?: string;
  size?: number;
  maxBytes?: number;
  truncated?: boolean;
  canDownload?: boolean;
  manifestToken?: string;
  gatewayUrl?: string;
  editor?: string;
  edit?: string;
}

export type TextFormat = { format: "markdown" } | { format: "code"; language: string } | { format: "plain" };

export type ViewerChoice =
  | { viewer: "preparing" }
  | { viewer: "unavailable"; reason: Reason }
  | { viewer: "image"; jpeg: boolean }
  | { viewer: "video" }
  | { viewer: "audio" }
  | { viewer: "pdf" }
  | ({ viewer: "text" } & TextFormat);

const kReasons: Record<string, Reason> = {
  unsupported_type: "unsupported",
  too_large: "tooLarge",
  too_many_blocks: "tooManyBlocks",
  empty: "empty",
  not_entitled: "notEntitled",
  conversion_failed: "conversionFailed",
  conversion_timeout: "conversionTimeout",
  conversion_unavailable: "conversionUnavailable",
};

const kLanguages: Record<string, string[]> = {
  javascript: ["js", "mjs", "cjs", "jsx"],
  typescript: ["ts", "tsx", "mts", "cts"],
  json: ["json", "jsonl", "ndjson"],
  xml: ["html", "htm", "xhtml", "xml", "svg", "vue", "svelte"],
  css: ["css"],
  scss: ["scss", "sass"],
  less: ["less"],
  go: ["go"],
  rust: ["rs"],
  python: ["py"],
  ruby: ["rb"],
  php: ["php"],
  java: ["java"],
  kotlin: ["kt", "kts"],
  swift: ["swift"],
  c: ["c", "h"],
  cpp: ["cc", "cpp", "cxx", "hpp", "hh"],
  csharp: ["cs"],
  objectivec: ["m", "mm"],
  lua: ["lua"],
  perl: ["pl", "pm"],
  r: ["r"],
  sql: ["sql"],
  bash: ["sh", "bash", "zsh"],
  powershell: ["ps1"],
  yaml: ["yaml", "yml"],
  ini: ["toml", "ini", "cfg", "conf"],
  properties: ["properties"],
  gradle: ["gradle"],
  makefile: ["makefile", "mk"],
  dockerfile: ["dockerfile"],
  graphql: ["graphql", "gql"],
  diff: ["diff", "patch"],
  dart: ["dart"],
  scala: ["scala"],
  haskell: ["hs"],
  elixir: ["ex", "exs"],
  erlang: ["erl"],
  clojure: ["clj"],
  latex: ["tex"],
  protobuf: ["proto"],
};

export const kLanguageOf: ReadonlyMap<string, string> = new Map(
  Object.entries(kLanguages).flatMap(([language, exts]) => exts.map((e) => [e, language] as const)),
);
export const kHighlightLanguages: readonly string[] = Object.keys(kLanguages);

const kMarkdown = new Set(["md", "markdown", "mdx"]);
const kJpegRendition = new Set(["heic", "heif"]);

export const kZoomSteps = [0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8] as const;
export const kPollMs = 2_000;
export const kPollLimitMs = 180_000;
export const kSlowMs = 30_000;
export const kHighlightLimit = 262_144;
export const kPreviewFreshMs = 1_200_000;
export const kPreviewDropMs = 1_800_000;
export const kFitMargin = 32;

export function extension(name: string): string {
  const lower = name.toLowerCase();
  const base = lower.slice(lower.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  if (dot <= 0) return base === "dockerfile" || base === "makefile" ? base : "";
  return base.slice(dot + 1);
}

export function textFormat(name: string): TextFormat {
  const ext = extension(name);
  if (kMarkdown.has(ext)) return { format: "markdown" };
  const language = kLanguageOf.get(ext);
  return language ? { format: "code", language } : { format: "plain" };
}

export function reasonOf(code: string | undefined): Reason {
  return (code !== undefined && kReasons[code]) || "failed";
}

export function chooseViewer(preview: PreviewRecord, name: string): ViewerChoice {
  if (preview.status === "preparing") return { viewer: "preparing" };
  if (preview.status !== "ready" || !preview.previewUrl) return { viewer: "unavailable", reason: reasonOf(preview.reason) };
  switch (preview.kind) {
    case "image": return { viewer: "image", jpeg: kJpegRendition.has(extension(name)) };
    case "video": return { viewer: "video" };
    case "audio": return { viewer: "audio" };
    case "pdf":
    case "office": return { viewer: "pdf" };
    case "text": return { viewer: "text", ...textFormat(name) };
    default: return { viewer: "unavailable", reason: "unsupported" };
  }
}

export function reasonOfStatus(status: number | undefined, code?: string): Reason {
  if (status === 415 || code === "preview_mismatch") return "mismatch";
  if (status === 413) return "tooLarge";
  if (status === 401) return "expired";
  return "failed";
}

export function truncation(preview: PreviewRecord): { shown: number; total: number } | null {
  if (!preview.truncated) return null;
  const total = preview.size ?? 0;
  return { shown: Math.min(preview.maxBytes ?? total, total), total };
}

export function canPlay(type: string, test: (type: string) => string): boolean {
  return type === "" || test(type) !== "";
}

export type KeyAction = "close" | "previous" | "next" | "zoomIn" | "zoomOut" | "fit";
export type Direction = "rtl" | "ltr";

export function directionOf(language: string): Direction {
  return language === "en" ? "ltr" : "rtl";
}

export function keyAction(event: { key: string; altKey?: boolean; ctrlKey?: boolean; metaKey?: boolean }, direction: Direction): KeyAction | null {
  if (event.altKey) return null;
  const modifier = Boolean(event.ctrlKey || event.metaKey);
  switch (event.key) {
    case "Escape": return modifier ? null : "close";
    case "ArrowLeft": return modifier ? null : direction === "rtl" ? "next" : "previous";
    case "ArrowRight": return modifier ? null : direction === "rtl" ? "previous" : "next";
    case "+":
    case "=": return "zoomIn";
    case "-":
    case "_": return "zoomOut";
    case "0": return "fit";
    default: return null;
  }
}

export function neighbour<T extends { id: string }>(items: readonly T[], id: string, offset: number): T | null {
  const at = items.findIndex((i) => i.id === id);
  if (at < 0) return null;
  return items[at + offset] ?? null;
}

export function position(items: readonly { id: string }[], id: string): { index: number; count: number } | null {
  const at = items.findIndex((i) => i.id === id);
  return at < 0 ? null : { index: at + 1, count: items.length };
}

export function zoomStep(scale: number, direction: number): number {
  if (direction > 0) return kZoomSteps.find((s) => s > scale + 0.001) ?? 8;
  return [...kZoomSteps].reverse().find((s) => s < scale - 0.001) ?? 0.1;
}

export function fitScale(natural: { width: number; height: number }, box: { width: number; height: number }): number {
  if (natural.width <= 0 || natural.height <= 0 || box.width <= 0 || box.height <= 0) return 1;
  return Math.min(1, box.width / natural.width, box.height / natural.height);
}

export function externalHost(address: string, origin: string): string | null {
  let url: URL;
  try {
    url = new URL(address, origin);
  } catch {
    return address;
  }
  if (url.protocol === "data:" || url.origin === origin) return null;
  return url.host || url.protocol.replace(/:$/, "");
}

// Whether the preview should be fetched again now: still preparing and
// within the poll window counted from the first time this source was seen
// preparing (`firstSeen`, kept for the page's life).
export function pollDelay(status: string | undefined, firstSeen: number | undefined, now: number): number | false {
  if (status !== "preparing" || firstSeen === undefined) return false;
  return now - firstSeen < kPollLimitMs ? kPollMs : false;
}

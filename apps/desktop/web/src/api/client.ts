// The page's API client: builds each request, attaches the bearer token,
// re-sends once after a renewed session (401) or a confirmed password
// (403 "reauth_required"), and decodes the answer. The token source and the
// two refusal functions are read for every request. Runs on the page's
// script thread; concurrent refusals share one renewal and one prompt.
import { DriveError, networkError, responseError } from "./errors";
import { fillPath, queryText, type QueryValue } from "./url";

export type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface RequestOptions {
  params?: Record<string, unknown>;
  query?: ReadonlyArray<readonly [string, QueryValue]> | Record<string, QueryValue>;
  headers?: Record<string, string | null>;
  body?: unknown;
  parseAs?: "json" | "blob" | "stream";
  signal?: AbortSignal;
}

export interface ApiResult<T = unknown> {
  data?: T;
  error?: unknown;
  response: Response;
}

export interface ClientSettings {
  baseUrl: string;
  tokenSource: () => string | null;
  onUnauthorized: () => Promise<boolean>;
  onReauth: () => Promise<boolean>;
  fetch?: typeof fetch;
}

export function isPublicPath(template: string): boolean {
  return (
    template === "/v1/auth/login" ||
    template === "/v1/auth/register" ||
    template === "/v1/auth/refresh" ||
    template.startsWith("/v1/public/")
  );
}

async function readAnswer<T>(response: Response, method: string, parseAs: RequestOptions["parseAs"]): Promise<ApiResult<T>> {
  const empty =
    response.status === 204 ||
    method === "HEAD" ||
    (response.headers.get("Content-Length") === "0" && response.headers.get("Transfer-Encoding") !== "chunked");
  if (empty) return { response };
  if (response.ok) {
    if (parseAs === "stream") return { data: response.body as T, response };
    if (parseAs === "blob") return { data: (await response.blob()) as T, response };
    const text = await response.text();
    return text === "" ? { response } : { data: JSON.parse(text) as T, response };
  }
  const text = await response.text();
  let error: unknown = text;
  try {
    error = JSON.parse(text);
  } catch {
    // the text itself
  }
  return { error, response };
}

function isReauth(error: unknown): boolean {
  return error !== null && typeof error === "object" && (error as { code?: unknown }).code === "reauth_required";
}

export function createApi(settings: ClientSettings) {
  const base = settings.baseUrl.replace(/\/$/, "");
  const doFetch = settings.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  let prompt: Promise<boolean> | null = null;

  const reauth = () => {
    if (!prompt) {
      prompt = settings.onReauth().finally(() => {
        prompt = null;
      });
    }
    return prompt;
  };

  async function request<T>(method: Method, template: string, options: RequestOptions = {}): Promise<ApiResult<T>> {
    const url = base + fillPath(template, options.params) + queryText(options.query);
    const headers = new Headers();
    if (options.body !== undefined) headers.set("Content-Type", "application/json");
    for (const [name, value] of Object.entries(options.headers ?? {})) {
      if (value === null) headers.delete(name);
      else headers.set(name, value);
    }
    const body = options.body !== undefined ? JSON.stringify(options.body) : undefined;
    const isPublic = isPublicPath(template);
    const authorize = () => {
      if (isPublic) return;
      const token = settings.tokenSource();
      if (token) headers.set("Authorization", `Bearer ${token}`);
    };
    const send = async () => {
      authorize();
      const init: RequestInit = { method, headers, body, redirect: "follow" };
      if (options.signal) init.signal = options.signal;
      return readAnswer<T>(await doFetch(url, init), method, options.parseAs);
    };

    const first = await send();
    if (isPublic) return first;
    const status = first.response.status;
    let again = false;
    if (status === 401) again = await settings.onUnauthorized();
    else if (status === 403 && isReauth(first.error)) again = await reauth();
    return again ? send() : first;
  }

  // The response check: the data, or a DriveError.
  async function check<T>(pending: Promise<ApiResult<T>>): Promise<T> {
    let result: ApiResult<T>;
    try {
      result = await pending;
    } catch {
      throw networkError();
    }
    const { response } = result;
    if (result.error !== undefined || response.status < 200 || response.status > 299) {
      throw responseError(response.status, result.error ?? null, response.headers.get("Retry-After"));
    }
    return result.data as T;
  }

  return {
    request,
    check,
    GET: <T>(path: string, o?: RequestOptions) => request<T>("GET", path, o),
    POST: <T>(path: string, o?: RequestOptions) => request<T>("POST", path, o),
    PUT: <T>(path: string, o?: RequestOptions) => request<T>("PUT", path, o),
    PATCH: <T>(path: string, o?: RequestOptions) => request<T>("PATCH", path, o),
    DELETE: <T>(path: string, o?: RequestOptions) => request<T>("DELETE", path, o),
  };
}

export type Api = ReturnType<typeof createApi>;
export { DriveError };

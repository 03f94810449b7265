// DriveError, the page's one error value, and how a failed answer becomes
// the translation key a screen shows.
import { kKeyedCodes } from "./codes";

export class DriveError extends Error {
  override name = "DriveError";
  constructor(
    readonly key: string,
    readonly status: number,
    readonly code?: string,
    readonly retryAfter?: number,
    readonly userIds: string[] = [],
    readonly problem?: unknown,
  ) {
    super(key);
  }
}

const kKeyed = new Set(kKeyedCodes);
const kResetKeys: Record<string, string> = {
  reset_link_invalid: "errors.resetInvalid",
  reset_link_expired: "errors.resetExpired",
  reset_link_used: "errors.resetUsed",
};

export function codeKey(code: string): string | undefined {
  if (!kKeyed.has(code)) return undefined;
  return kResetKeys[code] ?? "errors." + code.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());
}

export function statusKey(status: number): string {
  switch (status) {
    case 402: return "errors.planRequired";
    case 403: return "errors.forbidden";
    case 404: return "errors.notFound";
    case 409: return "errors.nameTaken";
    case 412: return "errors.versionMismatch";
    case 507: return "errors.quotaExceeded";
    default: return "errors.generic";
  }
}

function asRecord(body: unknown): Record<string, unknown> | null {
  return body !== null && typeof body === "object" && !Array.isArray(body) ? (body as Record<string, unknown>) : null;
}

export function retryAfterHeader(value: string | null): number | undefined {
  if (value === null || value.trim() === "") return undefined;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

interface ErrorInput {
  status: number;
  body: unknown;
  retryAfterHeader?: string | null;
  withArchived?: boolean;
  withProblem?: boolean;
}

function build({ status, body, retryAfterHeader: header = null, withArchived = true, withProblem = true }: ErrorInput): DriveError {
  const record = asRecord(body);
  const code = typeof record?.code === "string" ? record.code : undefined;
  const current = asRecord(record?.current);
  let key: string;
  if (withArchived && status === 409 && current?.archived === true) key = "errors.nameTakenArchived";
  else key = (code !== undefined ? codeKey(code) : undefined) ?? statusKey(status);
  const bodyRetry = record?.retryAfter;
  const retryAfter = typeof bodyRetry === "number" ? bodyRetry : retryAfterHeader(header);
  const userIds = Array.isArray(record?.userIds) ? record.userIds.filter((u): u is string => typeof u === "string") : [];
  return new DriveError(key, status, code, retryAfter, userIds, withProblem ? body : undefined);
}

// The check's error for a failed answer.
export function responseError(status: number, body: unknown, retryAfter: string | null): DriveError {
  return build({ status, body, retryAfterHeader: retryAfter });
}

// The error of a plain answer (uploads to handed-out addresses): no archived
// rule, no header, no problem.
export function plainError(status: number, body: unknown): DriveError {
  return build({ status, body, withArchived: false, withProblem: false });
}

// The error of a failed plain answer, read from its body.
export async function answerError(response: Response): Promise<DriveError> {
  const text = await response.text().catch(() => "");
  let body: unknown = text;
  try {
    body = JSON.parse(text);
  } catch {
    // the text itself
  }
  return plainError(response.status, body);
}

export function networkError(): DriveError {
  return new DriveError("errors.network", 0);
}

export interface Wait {
  count: number;
  unit: "second" | "minute" | "hour";
}

export function waitOf(retryAfter: number): Wait {
  const n = Math.max(1, Math.ceil(retryAfter));
  if (n < 60) return { count: n, unit: "second" };
  if (n < 3600) return { count: Math.ceil(n / 60), unit: "minute" };
  return { count: Math.ceil(n / 3600), unit: "hour" };
}

export function formatWait(retryAfter: number, numberLocale: string): string {
  const { count, unit } = waitOf(retryAfter);
  return new Intl.NumberFormat(numberLocale, { style: "unit", unit, unitDisplay: "long" }).format(count);
}

// The key and values a screen shows for a failure.
export function errorMessage(error: unknown, numberLocale: string): { key: string; values: Record<string, string> } {
  if (!(error instanceof DriveError)) return { key: "errors.generic", values: {} };
  if (error.retryAfter !== undefined && (error.key === "errors.tooManyRequests" || error.key === "errors.tooManyAttempts")) {
    return { key: error.key + "Wait", values: { wait: formatWait(error.retryAfter, numberLocale) } };
  }
  return { key: error.key, values: {} };
}

export interface Challenge {
  token: string;
  methods: string[];
  expiresIn: number;
}

// A refused sign-in that asks for the second step.
export function challengeOf(body: unknown): Challenge | null {
  const record = asRecord(body);
  if (!record || record.code !== "mfa_required") return null;
  if (typeof record.challengeToken !== "string" || record.challengeToken === "") return null;
  const methods = Array.isArray(record.methods) ? record.methods.filter((m): m is string => typeof m === "string") : [];
  const expiresIn = typeof record.expiresIn === "number" ? record.expiresIn : 300;
  return { token: record.challengeToken, methods, expiresIn };
}

// How a section's failed read is told: a refusal of the caller's role as
// "{area}.forbidden", a part the plan or the service does not offer as
// "{area}.unavailable"; null leaves the failure's own message.
import { DriveError } from "../../api/errors";

export type SectionArea = "audit" | "policy";

export function sectionFailureKey(area: SectionArea, error: unknown): string | null {
  if (!(error instanceof DriveError)) return null;
  if (error.status === 403 && error.code !== "reauth_required") return `${area}.forbidden`;
  if (error.status === 402 || error.status === 404 || error.status === 501 || error.status === 503) return `${area}.unavailable`;
  return null;
}

// The staff console's usage line: each count its own plural text, joined
// with " · ". Sizes in the language's units and digits.
import type { TFunction } from "i18next";
import { formatBytes, type Language } from "../format/format";

export interface UsageCounts {
  organizations?: number;
  members: number;
  drives: number;
  bytes: number;
}

export function usageLine(t: TFunction, lang: Language, u: UsageCounts): string {
  return [
    ...(u.organizations === undefined ? [] : [t("platformConsole.usageOrganizations", { count: u.organizations })]),
    t("platformConsole.usageMembers", { count: u.members }),
    t("platformConsole.usageDrives", { count: u.drives }),
    t("platformConsole.usageStored", { bytes: formatBytes(lang, u.bytes) }),
  ].join(" · ");
}

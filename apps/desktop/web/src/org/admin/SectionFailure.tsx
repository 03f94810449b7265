// A section's failed read: "forbidden" or "unavailable" in the area's own
// words, any other failure with its message.
import { useTranslation } from "react-i18next";
import { FailureText } from "../../ui/orgParts";
import { sectionFailureKey, type SectionArea } from "./failure";

export function SectionFailure({ area, error }: { area: SectionArea; error: unknown }) {
  const { t } = useTranslation();
  if (!error) return null;
  const key = sectionFailureKey(area, error);
  return key ? <p role="alert" data-testid={`${area}-failure`}>{t(key)}</p> : <FailureText error={error} />;
}

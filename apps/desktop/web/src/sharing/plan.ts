// The sharing features of an organization's plan, from its record in the
// organization list ("planFeatures", "largestFile"). Page script thread.
import { useOrganizations } from "../state/queries/common";

export interface SharingPlan {
  features: ReadonlySet<string>;
  largestFile: number | null;
}

export function useSharingPlan(organizationId: string | undefined): SharingPlan | undefined {
  const orgs = useOrganizations();
  const org = orgs.data?.find((o) => o.id === organizationId);
  if (!org) return undefined;
  const features = Array.isArray(org.planFeatures) ? org.planFeatures.filter((f): f is string => typeof f === "string") : [];
  return { features: new Set(features), largestFile: typeof org.largestFile === "number" ? org.largestFile : null };
}

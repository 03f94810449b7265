// The home screen's cards: the activity of the organization's drives in
// pages of 10, what is shared with the user, the storage card and the plan
// card.
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useOrganizations } from "../state/queries/common";
import { useFormats } from "../ui/desktopParts";
import { Link } from "../ui/formParts";
import { openShared } from "../sharing/sharedLists";
import { useSharedWithMe } from "../sharing/sharedWithMe";
import { kHomeActivityPage, kHomeShared } from "./lists";
import { meterTone, shownUsage, warningBadge } from "./storageRules";
import { homeActivityQuery, usageQuery } from "../state/queries/home";
import { ItemIcon } from "../ui/icons";
import { Banner, Button, Spinner } from "../ui/kit";
import { Name } from "../ui/Name";
import { isolateName } from "../format/format";

export function ActivityCard({ organizationId }: { organizationId: string | undefined }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const f = useFormats();
  const activity = useInfiniteQuery(homeActivityQuery(api, organizationId, kHomeActivityPage));
  const rows = activity.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <section className="card" aria-label={t("fileScreens.home.activity")} data-testid="home-activity">
      <h2>{t("fileScreens.home.activity")}</h2>
      {activity.isPending ? <Spinner label={t("files.loading")} /> : activity.isError ? <Banner tone="danger">{t("errors.generic")}</Banner> : rows.length === 0 ? (
        <p>{t("fileScreens.home.noActivity")}</p>
      ) : (
        <ul>
          {rows.map((r) => (
            <li key={r.id}>
              <span className="activity-action">{t(`itemDetails.actions.${r.action}`, { defaultValue: t("itemDetails.actions.other") })}</span>{" "}
              <Link route={r.kind === "folder" ? { name: "files", nodeId: r.nodeId, drive: r.namespaceId } : { name: "files", select: r.nodeId, drive: r.namespaceId }}><Name>{r.name}</Name></Link>{" "}
              {r.at ? <time dateTime={r.at}>{f.dateTime(r.at)}</time> : null}
            </li>
          ))}
        </ul>
      )}
      {activity.hasNextPage ? <Button size="sm" onPress={() => void activity.fetchNextPage()}>{t("lists.more")}</Button> : null}
    </section>
  );
}

// The first items shared with the user, in the service's order, as the
// shared screen lists them; the heading leads to that screen. Each item
// opens from its shared root.
export function SharedCard() {
  const { t } = useTranslation();
  const shared = useSharedWithMe();
  const rows = (shared.data?.items ?? []).slice(0, kHomeShared);
  return (
    <section className="card" aria-label={t("fileScreens.home.sharedWithMe")} data-testid="home-shared">
      <h2><Link route={{ name: "shared" }}>{t("fileScreens.home.sharedWithMe")}</Link></h2>
      {shared.isPending ? <Spinner label={t("files.loading")} /> : shared.isError ? <Banner tone="danger">{t("errors.generic")}</Banner> : rows.length === 0 ? (
        <p>{t("fileScreens.home.nothingShared")}</p>
      ) : (
        <ul>
          {rows.map((item) => (
            <li key={item.id} data-id={item.nodeId}>
              <span className="item-icon" aria-hidden="true"><ItemIcon kind={item.kind} /></span>
              <Link route={openShared(item)} className="item-name"><Name>{item.nodeName}</Name></Link>{" "}
              {item.sharedBy ? <span>{t("sharedScreens.by", { name: isolateName(item.sharedBy.name) })}</span> : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function StorageCard({ organizationId }: { organizationId: string | undefined }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const f = useFormats();
  const member = useQuery(usageQuery(api, organizationId, "me"));
  const org = useQuery(usageQuery(api, organizationId, "organization"));
  const usage = shownUsage(member.data, org.data);
  if (!usage) return null;
  const used = usage.used ?? 0;
  const limit = usage.limit ?? -1;
  const tone = meterTone(used, limit);
  const badge = warningBadge(usage.warningLevel);
  return (
    <section className="card storage-card" aria-label={t("fileScreens.home.storage")} data-testid="storage-card" data-scope={usage.scope}>
      <h2>{t("fileScreens.home.storage")}</h2>
      {limit > 0 ? <meter className={`meter ${tone}`} data-tone={tone} min={0} max={limit} value={Math.min(used, limit)} /> : null}
      <p>{t("storage.used", { used: f.size(used), total: limit === -1 ? t("storage.unlimited") : f.size(limit) })}</p>
      {badge ? <span className={`badge ${badge}`} data-testid="storage-badge">{f.n(usage.warningLevel ?? 0)}%</span> : null}
    </section>
  );
}

export function PlanCard({ organizationId }: { organizationId: string | undefined }) {
  const { t } = useTranslation();
  const orgs = useOrganizations();
  const org = orgs.data?.find((o) => o.id === organizationId);
  const plan = typeof org?.effectivePlanId === "string" ? org.effectivePlanId : null;
  if (!plan) return null;
  return (
    <section className="card plan-card" aria-label={t("fileScreens.home.plan")} data-testid="plan-card">
      <h2>{t("fileScreens.home.plan")}</h2>
      <p>{t(`plans.${plan}`, { defaultValue: plan })}</p>
      <Link route={{ name: "billing" }}>{t("fileScreens.home.billing")}</Link>
    </section>
  );
}

// `itemLink`: resolves a short link once (no retry) and replaces the
// screen by the item's route; the frame makes the drive current.
import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useNamespaces } from "../state/queries/common";
import { shortLinkQuery } from "../state/queries/sharing";
import type { Route } from "../routes/routes";
import { linkRoute, type ResolvedLink } from "./shortLink";

export function ItemLinkScreen({ route }: { route: Extract<Route, { name: "itemLink" }> }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const drives = useNamespaces();
  const link = useQuery(shortLinkQuery<ResolvedLink>(app.api, route.slug));
  const ready = link.data && (!link.data.member || drives.data);
  useEffect(() => {
    if (!ready || !link.data) return;
    const drive = drives.data?.find((d) => d.id === link.data.namespaceId);
    const root = typeof drive?.rootNodeId === "string" ? drive.rootNodeId : link.data.namespaceId;
    app.navigate(linkRoute(link.data, Boolean(route.comments), root), { replace: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready]);
  if (link.isError) return <ErrorPageFor error={link.error} />;
  return <section className="screen" data-screen="itemLink"><p>{t("itemLink.opening")}</p></section>;
}

// The `home` screen: the greeting by the first word of the display name,
// today's date, quick actions, the 8 most recent files, the activity, what
// is shared with the user and the storage and plan cards.
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useMe } from "../state/queries/common";
import { useFormats } from "../ui/desktopParts";
import { Link } from "../ui/formParts";
import { Spinner } from "../ui/kit";
import { useScreenDrive } from "./data";
import { useRecent } from "./listData";
import { firstWord, foundTarget, kHomeRecent } from "./lists";
import { RowList } from "./RowList";
import { ActivityCard, PlanCard, SharedCard, StorageCard } from "./HomeCards";
import "./files.css";

export function HomeScreen() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const me = useMe();
  const f = useFormats();
  const { drive } = useScreenDrive();
  const recent = useRecent(drive?.organizationId, "", "");
  if (me.isError) return <ErrorPageFor error={me.error} onRetry={() => void me.refetch()} />;
  const name = firstWord(me.data?.displayName ?? (typeof me.data?.name === "string" ? me.data.name : ""));
  const rows = (recent.data?.pages[0]?.items ?? []).slice(0, kHomeRecent);
  return (
    <section className="screen" data-screen="home">
      <h1 data-testid="greeting">{name ? t("lists.home.greeting", { name }) : t("routes.home")}</h1>
      {/* Today in the account's calendar and the language's digits, as every date of the page. */}
      <p className="home-date" data-testid="home-date">{f.date(Date.now())}</p>
      <nav className="quick-actions" aria-label={t("lists.home.quick")}>
        <Link className="quick-action" route={{ name: "files" }}>{t("lists.home.myFiles")}</Link>
        <Link className="quick-action" route={{ name: "search" }}>{t("routes.search")}</Link>
        <Link className="quick-action" route={{ name: "favorites" }}>{t("routes.favorites")}</Link>
        <Link className="quick-action" route={{ name: "teamDrives" }}>{t("routes.teamDrives")}</Link>
      </nav>
      <section aria-label={t("routes.recent")} data-testid="home-recent">
        <h2>{t("routes.recent")}</h2>
        {recent.isError ? <ErrorPageFor error={recent.error} onRetry={() => void recent.refetch()} /> : recent.isPending ? <Spinner label={t("files.loading")} /> : rows.length === 0 ? (
          <p>{t("lists.empty")}</p>
        ) : (
          <RowList rows={rows} organizationId={drive?.organizationId} onOpen={(r) => app.navigate(foundTarget(r, drive?.id))} />
        )}
      </section>
      <ActivityCard organizationId={drive?.organizationId} />
      <SharedCard />
      <div className="home-cards">
        <StorageCard organizationId={drive?.organizationId} />
        <PlanCard organizationId={drive?.organizationId} />
      </div>
    </section>
  );
}

// The `teamDrives` screen: the organization's team drives with their member
// count, size and the user's role, a warning for a drive without a manager;
// with a `drive`, that drive's details and members. Opening a drive shows
// `files` with the drive on the route, which records it as the
// organization's team drive. Owners and admins create drives when the plan
// includes them.
import { Banner, Button, Chip, Field, Spinner, TruncatedText } from "../ui/kit";
import { Name } from "../ui/Name";
import "./files.css";
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { DriveError } from "../api/errors";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useFormats } from "../ui/desktopParts";
import type { Route } from "../routes/routes";
import { useScreenDrive } from "./data";
import { useTeamDriveMembers, useTeamDrives } from "./listData";
import { namespacesQuery } from "../state/queries/common";
import { teamDriveKeys } from "../state/queries/teamDrives";

export function TeamDrivesScreen({ route }: { route: Extract<Route, { name: "teamDrives" }> }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const { drive } = useScreenDrive();
  const org = drive?.organizationId;
  const list = useTeamDrives(org);
  const members = useTeamDriveMembers(org, route.drive);
  if (list.isError) return <ErrorPageFor error={list.error} onRetry={() => void list.refetch()} />;
  if (route.drive) {
    if (members.isError) return <ErrorPageFor error={members.error} onRetry={() => void members.refetch()} />;
    const d = members.data?.drive;
    return (
      <section className="screen" data-screen="teamDrives">
        <h1>{d?.name ? <Name>{d.name}</Name> : t("routes.teamDrives")}</h1>
        {d ? <Button variant="primary" onPress={() => app.navigate({ name: "files", drive: d.id })}>{t("lists.teamDrives.open")}</Button> : null}
        <ul data-testid="members">
          {(members.data?.items ?? []).map((m) => (
            <li key={m.accountId}><Name>{String(m.name || m.email)}</Name> <span>{t(`lists.roles.${m.role}`, { defaultValue: m.role })}</span></li>
          ))}
        </ul>
      </section>
    );
  }
  const items = list.data?.items ?? [];
  const included = list.data?.planIncludesTeamDrives !== false;
  return (
    <section className="screen" data-screen="teamDrives">
      <h1>{t("routes.teamDrives")}</h1>
      {!included && items.length > 0 ? <Banner tone="warning">{t("teamDrives.downgraded")}</Banner> : null}
      {included && list.data?.canCreate && org ? <CreateTeamDrive organizationId={org} /> : null}
      {list.isPending ? <Spinner label={t("files.loading")} /> : items.length === 0 ? <p>{t("lists.empty")}</p> : (
        <ul className="row-list" data-testid="team-drives">
          {items.map((d) => (
            <li key={d.id} data-id={d.id}>
              <Button variant="quiet" className="item-name" onPress={() => app.navigate({ name: "files", drive: d.id })}><TruncatedText className="item-name-text">{d.name}</TruncatedText></Button>
              <span>{t("lists.teamDrives.members", { count: d.memberCount ?? 0 })}</span>
              <span>{f.size(d.size ?? 0)}</span>
              <span>{d.role ? t(`lists.roles.${d.role}`, { defaultValue: d.role }) : t("teamDrives.notJoined")}</span>
              {d.hasManager === false ? <Chip tone="warning">{t("lists.teamDrives.noManager")}</Chip> : null}
              <Button size="sm" onPress={() => app.navigate({ name: "teamDrives", drive: d.id })}>{t("lists.teamDrives.details")}</Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function CreateTeamDrive({ organizationId }: { organizationId: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [name, setName] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  if (name === null) return <div><Button variant="primary" onPress={() => setName("")}>{t("fileScreens.createTeamDrive.open")}</Button></div>;
  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      await api.check(api.POST("/v1/organizations/{organizationId}/team-drives", { params: { organizationId }, body: { name: name.trim() } }));
      setName(null);
      void queries.invalidateQueries({ queryKey: teamDriveKeys.all });
      void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
    } catch (e) {
      setError(t(e instanceof DriveError && e.code === "name_taken" ? "fileScreens.createTeamDrive.taken" : "fileScreens.createTeamDrive.failed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="create-team-drive" onSubmit={(e) => { e.preventDefault(); void create(); }}>
      <Field label={t("fileScreens.createTeamDrive.name")} value={name} maxLength={100} onChange={setName} autoFocus />
      <Button type="submit" variant="primary" isDisabled={busy || !name.trim()}>{t("fileScreens.createTeamDrive.create")}</Button>
      <Button onPress={() => { setName(null); setError(null); }}>{t("fileScreens.createTeamDrive.cancel")}</Button>
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </form>
  );
}

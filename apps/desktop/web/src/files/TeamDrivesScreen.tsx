// The `teamDrives` screen: the organization's team drives with their member
// count, size and the user's role, a warning for a drive without a manager;
// with a `drive`, that drive's details and members. Opening a drive shows
// `files` with the drive on the route, which records it as the
// organization's team drive. Owners and admins create drives when the plan
// includes them.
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
        <h1>{d?.name ?? t("routes.teamDrives")}</h1>
        {d ? <button type="button" onClick={() => app.navigate({ name: "files", drive: d.id })}>{t("lists.teamDrives.open")}</button> : null}
        <ul data-testid="members">
          {(members.data?.items ?? []).map((m) => (
            <li key={m.accountId}><span>{m.name || m.email}</span> <span>{t(`lists.roles.${m.role}`, { defaultValue: m.role })}</span></li>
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
      {!included && items.length > 0 ? <div className="banner warning" role="status">{t("teamDrives.downgraded")}</div> : null}
      {included && list.data?.canCreate && org ? <CreateTeamDrive organizationId={org} /> : null}
      {list.isPending ? <p>{t("files.loading")}</p> : items.length === 0 ? <p>{t("lists.empty")}</p> : (
        <ul className="row-list" data-testid="team-drives">
          {items.map((d) => (
            <li key={d.id} data-id={d.id}>
              <button type="button" className="item-name" onClick={() => app.navigate({ name: "files", drive: d.id })}>{d.name}</button>
              <span>{t("lists.teamDrives.members", { n: f.n(d.memberCount ?? 0) })}</span>
              <span>{f.size(d.size ?? 0)}</span>
              <span>{d.role ? t(`lists.roles.${d.role}`, { defaultValue: d.role }) : t("teamDrives.notJoined")}</span>
              {d.hasManager === false ? <span className="warning">{t("lists.teamDrives.noManager")}</span> : null}
              <button type="button" onClick={() => app.navigate({ name: "teamDrives", drive: d.id })}>{t("lists.teamDrives.details")}</button>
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
  if (name === null) return <button type="button" onClick={() => setName("")}>{t("fileScreens.createTeamDrive.open")}</button>;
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
      <input aria-label={t("fileScreens.createTeamDrive.name")} value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
      <button type="submit" disabled={busy || !name.trim()}>{t("fileScreens.createTeamDrive.create")}</button>
      <button type="button" onClick={() => { setName(null); setError(null); }}>{t("fileScreens.createTeamDrive.cancel")}</button>
      {error ? <p role="alert">{error}</p> : null}
    </form>
  );
}

// The screens of the file area, by route.
import type { ReactNode } from "react";
import { ConflictsScreen } from "../conflicts/ConflictsScreen";
import type { Route } from "../routes/routes";
import { FilesScreen } from "./FilesScreen";
import { HelpScreen } from "./HelpScreen";
import { HomeScreen } from "./HomeScreen";
import { ArchivedScreen, DocumentsScreen, FavoritesScreen, RecentScreen } from "./ListScreens";
import { SearchScreen } from "./SearchScreen";
import { TeamDrivesScreen } from "./TeamDrivesScreen";
import { TrashScreen } from "./TrashScreen";

export function fileScreen(route: Route): ReactNode | null {
  switch (route.name) {
    case "files": return <FilesScreen key={`${route.drive ?? ""}/${route.nodeId ?? ""}`} route={route} />;
    case "trash": return <TrashScreen route={route} />;
    case "conflicts": return <ConflictsScreen />;
    case "home": return <HomeScreen />;
    case "search": return <SearchScreen route={route} />;
    case "teamDrives": return <TeamDrivesScreen route={route} />;
    case "favorites": return <FavoritesScreen />;
    case "recent": return <RecentScreen />;
    case "documents": return <DocumentsScreen />;
    case "archived": return <ArchivedScreen route={route} />;
    case "help": return <HelpScreen route={route} />;
    default: return null;
  }
}

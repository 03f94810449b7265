// The screens of the file area, by route.
import type { ReactNode } from "react";
import { ConflictsScreen } from "../conflicts/ConflictsScreen";
import type { Route } from "../routes/routes";
import { FilesScreen } from "./FilesScreen";
import { TrashScreen } from "./TrashScreen";

export function fileScreen(route: Route): ReactNode | null {
  switch (route.name) {
    case "files": return <FilesScreen key={`${route.drive ?? ""}/${route.nodeId ?? ""}`} route={route} />;
    case "trash": return <TrashScreen route={route} />;
    case "conflicts": return <ConflictsScreen />;
    default: return null;
  }
}

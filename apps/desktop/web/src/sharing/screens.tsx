// The screens of sharing, by route.
import type { ReactNode } from "react";
import type { Route } from "../routes/routes";
import { FileRequestsScreen } from "./FileRequestsScreen";
import { ItemLinkScreen } from "./ItemLinkScreen";
import { SharedItemScreen } from "./SharedItemScreen";
import { SharedScreen } from "./SharedScreen";

export function sharingScreen(route: Route): ReactNode | null {
  switch (route.name) {
    case "itemLink": return <ItemLinkScreen key={route.slug} route={route} />;
    case "fileRequests": return <FileRequestsScreen />;
    case "shared": return <SharedScreen />;
    case "sharedItem": return <SharedItemScreen key={`${route.namespaceId}/${route.rootId}`} route={route} />;
    default: return null;
  }
}

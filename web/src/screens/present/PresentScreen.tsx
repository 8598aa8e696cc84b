import { getRouteApi } from "@tanstack/react-router";
import { PresenterView } from "./PresenterView";

const presentRoute = getRouteApi("/present");

/** The presenter route's screen: a chunk of its own, which the library screen does not load. */
export function PresentScreen() {
  const { file } = presentRoute.useSearch();
  return <PresenterView file={file} />;
}

import { getRouteApi } from "@tanstack/react-router";
import { useEffect } from "react";
import { useAppStore } from "@/store/useAppStore";
import { PresenterView } from "./PresenterView";

const presentRoute = getRouteApi("/present");

/** The presenter route's screen: a chunk of its own, which the library screen does not load. */
export function PresentScreen() {
  const { file, slide, port, stage } = presentRoute.useSearch();
  // A console loaded anew by the program (its page had stopped answering or ended) takes the
  // running presentation back where it was.
  useEffect(() => {
    if (file !== "" && slide !== undefined && port !== undefined) {
      void useAppStore.getState().resumePresentation(file, port, slide);
    }
  }, [file, slide, port]);
  return <PresenterView file={file} deckScripts={stage !== "pages"} />;
}

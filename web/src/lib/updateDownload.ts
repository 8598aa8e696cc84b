// The one download and install of an update under way, kept outside the Settings panel: the shell
// mounts the panel anew on every showing, and a download outlives any one of them. A showing that
// comes while it runs shows its percentage instead of offering the update again, and when it ends
// the application restarts (or the failure is logged) whether the panel is shown or not.
import { create } from "zustand";
import { relaunch } from "@/lib/native";
import { installFoundUpdate, type FoundUpdate } from "@/lib/updateCheck";

export interface UpdateDownloadState {
  downloading: boolean;
  /** Whole percent received; kept after a failure, so a second attempt starts from it. */
  percent: number;
}

export const useUpdateDownload = create<UpdateDownloadState>(() => ({
  downloading: false,
  percent: 0,
}));

/**
 * Downloads and installs the found update, then restarts the application. Resolves once that is
 * done or has failed (the failure is logged as "Update failed:"). A call while one runs starts
 * nothing: it answers false.
 */
export async function startUpdateInstall(found: FoundUpdate): Promise<boolean> {
  if (useUpdateDownload.getState().downloading) return false;
  useUpdateDownload.setState({ downloading: true });
  try {
    await installFoundUpdate(found, (percent) => useUpdateDownload.setState({ percent }));
    await relaunch();
  } catch (error) {
    console.error("Update failed:", error);
  } finally {
    useUpdateDownload.setState({ downloading: false });
  }
  return true;
}

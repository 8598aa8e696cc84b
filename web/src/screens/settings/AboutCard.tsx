import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { getVersion } from "@/lib/native";
import { SKILL_REPO_URL } from "@/lib/settings";
import { checkForUpdate, foundVersion, type FoundUpdate } from "@/lib/updateCheck";
import { startUpdateInstall, useUpdateDownload } from "@/lib/updateDownload";
import { SettingsCard, SettingsRow } from "./SettingsCard";

export type UpdateState = "idle" | "checking" | "available" | "up-to-date" | "downloading";

export function AboutCard() {
  const [version, setVersion] = useState("");
  // Every showing of the panel starts idle (the shell mounts it anew each time), unless a
  // download started by an earlier showing is still under way.
  const [checkState, setCheckState] = useState<Exclude<UpdateState, "downloading">>("idle");
  const [found, setFound] = useState<FoundUpdate | null>(null);
  const downloading = useUpdateDownload((state) => state.downloading);
  const percent = useUpdateDownload((state) => state.percent);
  const updateState: UpdateState = downloading ? "downloading" : checkState;

  useEffect(() => {
    getVersion().then(setVersion, () => {});
  }, []);

  const checkForUpdates = async () => {
    setCheckState("checking");
    const outcome = await checkForUpdate();
    if (outcome.result === "available") {
      setFound(outcome.found);
      setCheckState("available");
    } else {
      setCheckState(outcome.result === "up-to-date" ? "up-to-date" : "idle");
    }
  };

  const installUpdate = async () => {
    if (!found) return;
    // Back to idle once it ends: a failure lets the check start again, and a success restarts.
    setCheckState("idle");
    await startUpdateInstall(found);
  };

  return (
    <SettingsCard title="About">
      <SettingsRow label="Version">
        <span data-slot="app-version" className="font-mono text-[13px]">
          {version}
        </span>
        <span data-slot="update-state" data-state={updateState}>
          {updateState === "idle" && (
            <Button variant="outline" size="sm" onClick={() => void checkForUpdates()}>
              Check for Updates
            </Button>
          )}
          {updateState === "checking" && (
            <span className="text-[13px] text-[var(--text-muted)]">Checking...</span>
          )}
          {updateState === "up-to-date" && (
            <span className="text-[13px] text-green-400">Up to date</span>
          )}
          {updateState === "available" && found && (
            <Button
              size="sm"
              className="bg-[var(--brand)] font-semibold text-black hover:bg-[var(--brand)]/85"
              onClick={() => void installUpdate()}
            >
              {`Update to ${foundVersion(found)}`}
            </Button>
          )}
          {updateState === "downloading" && (
            <span className="text-[13px] text-[var(--text-secondary)]">{`Downloading ${percent}%`}</span>
          )}
        </span>
      </SettingsRow>
      <SettingsRow label="Skill Repo">
        <span className="truncate font-mono text-[12px] text-[var(--brand)]">
          {SKILL_REPO_URL.replace(/^https:\/\//, "")}
        </span>
      </SettingsRow>
    </SettingsCard>
  );
}

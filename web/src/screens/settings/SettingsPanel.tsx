import { AboutCard } from "./AboutCard";
import { MonitorFoldersCard } from "./MonitorFoldersCard";
import { SettingsCard, SettingsRow } from "./SettingsCard";

export interface SettingsPanelProps {
  onFoldersChanged: () => void;
}

export function SettingsPanel({ onFoldersChanged }: SettingsPanelProps) {
  return (
    <div className="flex flex-col gap-4">
      <MonitorFoldersCard onFoldersChanged={onFoldersChanged} />
      <SettingsCard title="Presentation Server">
        <SettingsRow label="Port">
          <span className="font-mono text-[13px]">9527 (default)</span>
        </SettingsRow>
      </SettingsCard>
      <AboutCard />
    </div>
  );
}

export interface SettingsPanelProps {
  onFoldersChanged: () => void;
}

// The settings panel (watched folders, about, updates) is built on its own; its tab hosts nothing yet.
export function SettingsPanel(_props: SettingsPanelProps) {
  return null;
}

export interface UpdateBannerProps {
  onGoToSettings: () => void;
}

// The update check and its banner come with the settings panel; until then the banner shows nothing.
export function UpdateBanner(_props: UpdateBannerProps) {
  return null;
}

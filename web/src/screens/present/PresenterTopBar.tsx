import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { TipsPopover } from "@/components/TipsPopover";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { useAppStore } from "@/store/useAppStore";
import { PresentationTimer } from "./PresentationTimer";
import { PRESENTER_TIPS } from "./presenterTips";

export interface PresenterTopBarProps {
  presenting: boolean;
  /** Back has been pressed and the presentation is stopping. */
  leaving: boolean;
  onBack: () => void;
  onOpenAudienceWindow: () => void;
  onOpenBrowser: () => void;
  onTogglePresenting: () => void;
}

const TOP_BAR_BUTTON = "text-[var(--text-secondary)] hover:text-[var(--text-primary)]";

interface TopBarButtonProps {
  icon: string;
  label: string;
  title?: string;
  disabled?: boolean;
  onClick: () => void;
}

function TopBarButton({ icon, label, title, disabled, onClick }: TopBarButtonProps) {
  return (
    <Button
      variant="ghost"
      size="sm"
      className={TOP_BAR_BUTTON}
      title={title}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} size={16} />
      {label}
    </Button>
  );
}

export function PresenterTopBar({
  presenting,
  leaving,
  onBack,
  onOpenAudienceWindow,
  onOpenBrowser,
  onTogglePresenting,
}: PresenterTopBarProps) {
  const fileName = useAppStore((state) => state.presentation.fileName);
  const currentSlide = useAppStore((state) => state.presentation.currentSlide);
  const slideCount = useAppStore((state) => state.presentation.slideCount);

  return (
    <header className="grid grid-cols-[1fr_auto_1fr] items-center gap-4 border-b border-[var(--bg-border)] bg-[var(--bg-sidebar)] px-5">
      <div className="flex min-w-0 items-center gap-3">
        <TopBarButton icon="arrow_back" label="Back" disabled={leaving} onClick={onBack} />
        <span
          data-slot="file-name"
          className="truncate text-[13px] font-semibold text-[var(--text-secondary)]"
        >
          {fileName}
        </span>
        <span
          data-slot="slide-of"
          className="shrink-0 text-xs whitespace-nowrap text-[var(--text-muted)]"
        >
          Slide {currentSlide + 1} of {slideCount === 0 ? "—" : slideCount}
        </span>
      </div>
      <div className="flex justify-center">
        <PresentationTimer running={presenting} />
      </div>
      <div className="flex items-center justify-end gap-1.5">
        <TopBarButton
          icon="slideshow"
          label="Audience Window"
          title="Open audience window (drag to projector/external display)"
          onClick={onOpenAudienceWindow}
        />
        <TopBarButton
          icon="open_in_new"
          label="Browser"
          title="Open audience view in browser"
          onClick={onOpenBrowser}
        />
        <TipsPopover tips={PRESENTER_TIPS} />
        <Button
          variant="ghost"
          size="sm"
          onClick={onTogglePresenting}
          className={mergeClassNames(
            "font-semibold",
            presenting
              ? "bg-red-500 text-white hover:bg-red-500/85 hover:text-white dark:hover:bg-red-500/85"
              : "bg-[var(--brand)] text-black hover:bg-[var(--brand)]/85 hover:text-black dark:hover:bg-[var(--brand)]/85",
          )}
        >
          {presenting ? "End Presentation" : "Start Presentation"}
        </Button>
      </div>
    </header>
  );
}

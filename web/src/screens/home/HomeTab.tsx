import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { UpdateBanner } from "@/screens/settings/UpdateBanner";
import { FileList } from "./FileList";
import type { TabId } from "./tabs";

const GET_STARTED_TEXT =
  "Generate stunning presentations with your AI agent, then present them with dual-display sync — presenter view on your screen, clean slides in the browser for screen sharing.";

function ActionCard({
  icon,
  title,
  text,
  onClick,
}: {
  icon: string;
  title: string;
  text: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="card-panel group flex flex-col items-start gap-3 p-4 text-left transition-colors hover:border-[var(--brand)]/40 hover:bg-[var(--bg-card-hover)]"
    >
      <span className="flex size-9 items-center justify-center rounded-lg bg-[var(--bg-active)] text-[var(--brand)] transition-colors group-hover:bg-[var(--brand)]/15">
        <Icon name={icon} size={20} />
      </span>
      <span>
        <span className="block text-sm font-semibold">{title}</span>
        <span className="mt-1 block text-xs leading-relaxed text-[var(--text-muted)]">{text}</span>
      </span>
    </button>
  );
}

export interface HomeTabProps {
  appVersion: string;
  refreshKey: number;
  onSelectTab: (tab: TabId) => void;
  onOpenFile: () => void;
  onOpenSample: () => void;
  onPresent: (path: string) => void;
}

export function HomeTab({
  appVersion,
  refreshKey,
  onSelectTab,
  onOpenFile,
  onOpenSample,
  onPresent,
}: HomeTabProps) {
  return (
    <div className="flex flex-col gap-6">
      <UpdateBanner onGoToSettings={() => onSelectTab("settings")} />
      <div className="flex items-center gap-3">
        <h1 className="text-2xl font-bold tracking-tight">Welcome to Tessavaron</h1>
        <span className="inline-flex items-center gap-1 rounded-full border border-[var(--bg-border)] bg-[var(--bg-card)] px-2 py-0.5 text-[11px] font-medium text-[var(--text-muted)]">
          <Icon name="description" size={12} />
          {`v${appVersion}`}
        </span>
      </div>
      <div className="grid grid-cols-3 gap-3">
        <ActionCard
          icon="slideshow"
          title="Open Slides"
          text="Browse, open, and present your HTML slide decks"
          onClick={() => onSelectTab("slides")}
        />
        <ActionCard
          icon="download"
          title="Install Skill"
          text="Set up the tessavaron skill for your AI agent"
          onClick={() => onSelectTab("installer")}
        />
        <ActionCard
          icon="folder_open"
          title="Open File"
          text="Open an HTML presentation from your filesystem"
          onClick={onOpenFile}
        />
      </div>
      <div className="card-panel relative overflow-hidden p-5">
        <div className="pointer-events-none absolute -top-16 -right-10 size-48 rounded-full bg-[var(--brand)]/10 blur-3xl" />
        <h2 className="text-base font-semibold">Get started with Tessavaron</h2>
        <p className="mt-1.5 max-w-xl text-sm leading-relaxed text-[var(--text-secondary)]">
          {GET_STARTED_TEXT}
        </p>
        <Button
          className="mt-4 bg-[var(--brand)] px-3.5 font-semibold text-black hover:bg-[var(--brand)]/85"
          onClick={onOpenSample}
        >
          Try a Sample
        </Button>
      </div>
      <FileList onPresent={onPresent} limit={5} refreshKey={refreshKey} />
    </div>
  );
}

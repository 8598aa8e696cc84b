import { TipsPopover, type Tip } from "@/components/TipsPopover";
import { Icon } from "@/components/ui/icon";

export const IS_MAC = typeof navigator !== "undefined" && navigator.platform.startsWith("Mac");

export const LIBRARY_TIPS: readonly Tip[] = [
  { keys: IS_MAC ? "⌘F" : "Ctrl+F", label: "Search slides" },
  { keys: "Enter", label: "Open selected slide" },
  { keys: "Drop", label: "Drag HTML files to import" },
];

export function Header({
  sidebarCollapsed,
  onToggleSidebar,
}: {
  sidebarCollapsed: boolean;
  onToggleSidebar: () => void;
}) {
  const toggleTitle = sidebarCollapsed ? "Expand sidebar" : "Collapse sidebar";
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 px-3">
      <button
        type="button"
        title={toggleTitle}
        aria-label={toggleTitle}
        onClick={onToggleSidebar}
        className="inline-flex size-8 items-center justify-center rounded-lg text-[var(--text-muted)] transition-colors hover:bg-[var(--bg-active)] hover:text-[var(--text-primary)]"
      >
        <Icon name={sidebarCollapsed ? "menu" : "menu_open"} size={20} />
      </button>
      <Icon name="slideshow" size={20} className="ml-1 text-[var(--brand)]" />
      <span className="text-[15px] font-bold tracking-tight">Tessavaron</span>
      <div className="flex-1" />
      <TipsPopover tips={LIBRARY_TIPS} />
    </header>
  );
}

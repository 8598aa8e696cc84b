import { Icon } from "@/components/ui/icon";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { SIDEBAR_TABS, type SidebarTab, type TabId } from "./tabs";

function TabButton({
  tab,
  active,
  collapsed,
  onSelect,
}: {
  tab: SidebarTab;
  active: boolean;
  collapsed: boolean;
  onSelect: (id: TabId) => void;
}) {
  return (
    <button
      type="button"
      title={tab.label}
      aria-current={active ? "page" : undefined}
      data-tab={tab.id}
      onClick={() => onSelect(tab.id)}
      className={mergeClassNames(
        "flex h-9 w-full items-center gap-3 overflow-hidden rounded-lg px-2.5 text-[13px] font-medium whitespace-nowrap transition-colors",
        active
          ? "bg-[var(--bg-active)] text-[var(--brand)]"
          : "text-[var(--text-secondary)] hover:bg-[var(--bg-card)] hover:text-[var(--text-primary)]",
      )}
    >
      <Icon name={tab.icon} size={19} className="shrink-0" />
      {!collapsed && <span className="truncate">{tab.label}</span>}
    </button>
  );
}

export function Sidebar({
  activeTab,
  collapsed,
  onSelect,
}: {
  activeTab: TabId;
  collapsed: boolean;
  onSelect: (id: TabId) => void;
}) {
  const group = (name: SidebarTab["group"]) =>
    SIDEBAR_TABS.filter((tab) => tab.group === name).map((tab) => (
      <TabButton
        key={tab.id}
        tab={tab}
        active={tab.id === activeTab}
        collapsed={collapsed}
        onSelect={onSelect}
      />
    ));
  return (
    <nav
      aria-label="Library"
      data-collapsed={collapsed}
      className="flex shrink-0 flex-col gap-1 overflow-hidden px-2 pb-3 transition-[width] duration-300 ease-in-out"
      style={{ width: collapsed ? 56 : 220 }}
    >
      <div className="flex flex-col gap-1">{group("top")}</div>
      <div className="mt-auto flex flex-col gap-1">{group("bottom")}</div>
    </nav>
  );
}

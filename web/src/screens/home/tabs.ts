export type TabId = "home" | "slides" | "installer" | "settings" | "help";

export interface SidebarTab {
  id: TabId;
  label: string;
  icon: string;
  group: "top" | "bottom";
}

export const SIDEBAR_TABS: readonly SidebarTab[] = [
  { id: "home", label: "Home", icon: "home", group: "top" },
  { id: "slides", label: "Slides", icon: "slideshow", group: "top" },
  { id: "installer", label: "Skill Installer", icon: "download", group: "top" },
  { id: "settings", label: "Settings", icon: "settings", group: "bottom" },
  { id: "help", label: "Help", icon: "help_outline", group: "bottom" },
];

export type HelpSectionId = "getting-started" | "unsupported" | "shortcuts" | "links";

export interface HelpSection {
  id: HelpSectionId;
  label: string;
  icon: string;
}

export const HELP_SECTIONS: readonly HelpSection[] = [
  { id: "getting-started", label: "Get Started", icon: "rocket_launch" },
  { id: "unsupported", label: "Unsupported HTML", icon: "warning_amber" },
  { id: "shortcuts", label: "Shortcuts", icon: "keyboard" },
  { id: "links", label: "Links", icon: "link" },
];

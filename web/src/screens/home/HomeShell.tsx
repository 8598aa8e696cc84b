import { useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { DotBackground } from "@/components/DotBackground";
import { commands } from "@/lib/commands";
import { getVersion, onDragDropEvent } from "@/lib/native";
import { SkillInstaller } from "@/screens/installer/SkillInstaller";
import { SettingsPanel } from "@/screens/settings/SettingsPanel";
import {
  addDroppedFile,
  firstDroppedDeck,
  openFileDialog,
  openFromInput,
  openPresentation,
  openSample,
  type UrlBoxContext,
} from "./deckOpening";
import { Header } from "./Header";
import { HelpTab } from "./HelpTab";
import { HomeTab } from "./HomeTab";
import { OnboardingModal } from "./OnboardingModal";
import { Sidebar } from "./Sidebar";
import { SlidesTab } from "./SlidesTab";
import { TabHeading } from "./TabHeading";
import type { HelpSectionId, TabId } from "./tabs";

export function HomeShell() {
  const navigate = useNavigate();
  const [activeTab, setActiveTab] = useState<TabId>("home");
  const [openError, setOpenError] = useState<string | null>(null);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [dragActive, setDragActive] = useState(false);
  const [searchQuery, setSearchQuery] = useState("");
  const [helpSection, setHelpSection] = useState<HelpSectionId>("getting-started");
  const [showOnboarding, setShowOnboarding] = useState(false);
  const [appVersion, setAppVersion] = useState("");
  const [refreshKey, setRefreshKey] = useState(0);
  const [urlInput, setUrlInput] = useState("");
  const [urlLoading, setUrlLoading] = useState(false);

  const mainPanelRef = useRef<HTMLDivElement>(null);
  const shownRef = useRef(false);
  const searchInputRef = useRef<HTMLInputElement>(null);

  const opening = useMemo<UrlBoxContext>(
    () => ({
      clearError: () => setOpenError(null),
      showUnsupported: (message) => {
        setOpenError(message);
        setActiveTab("help");
        setHelpSection("unsupported");
      },
      goToPresenter: (localPath) => {
        void navigate({ to: "/present", search: { file: localPath } });
      },
      refreshLibrary: () => setRefreshKey((key) => key + 1),
      isShown: () => shownRef.current,
      setUrlInput,
      setUrlLoading,
    }),
    [navigate],
  );

  useEffect(() => {
    shownRef.current = true;
    return () => {
      shownRef.current = false;
    };
  }, []);

  useEffect(() => {
    getVersion().then(setAppVersion, () => {});
    commands.getOnboardingComplete().then(
      (done) => {
        if (done === false) setShowOnboarding(true);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    // Unsubscribing is asynchronous: the flag drops whatever still arrives after unmount.
    let subscribed = true;
    let unlisten: (() => void) | undefined;
    onDragDropEvent((event) => {
      if (!subscribed) return;
      if (event.type === "enter" || event.type === "over") {
        setDragActive(true);
      } else if (event.type === "leave") {
        setDragActive(false);
      } else {
        setDragActive(false);
        const path = firstDroppedDeck(event.paths);
        if (path) void addDroppedFile(opening, path);
      }
    }).then(
      (stop) => {
        if (subscribed) unlisten = stop;
        else stop();
      },
      (error) => console.error("Failed to listen for dropped files:", error),
    );
    return () => {
      subscribed = false;
      unlisten?.();
    };
  }, [opening]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key !== "f") return;
      event.preventDefault();
      setActiveTab("slides");
      requestAnimationFrame(() => searchInputRef.current?.focus());
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const present = useCallback((path: string) => void openPresentation(opening, path), [opening]);
  const openFile = useCallback(() => void openFileDialog(opening), [opening]);
  const closeOnboarding = useCallback(() => {
    setShowOnboarding(false);
    commands.setOnboardingComplete().catch(() => {});
  }, []);

  return (
    <div className="flex h-full flex-col bg-[var(--bg-sidebar)] text-[var(--text-primary)]">
      {showOnboarding && <OnboardingModal onClose={closeOnboarding} onNavigate={setActiveTab} />}
      {/* Behind the onboarding nothing can be focused or clicked: it is a real modal. */}
      <div
        data-slot="library-background"
        className="flex min-h-0 flex-1 flex-col"
        inert={showOnboarding}
      >
        <Header
          sidebarCollapsed={sidebarCollapsed}
          onToggleSidebar={() => setSidebarCollapsed((collapsed) => !collapsed)}
        />
        <div className="flex min-h-0 flex-1">
          <Sidebar activeTab={activeTab} collapsed={sidebarCollapsed} onSelect={setActiveTab} />
          <main
            ref={mainPanelRef}
            className="relative mr-2 mb-2 min-w-0 flex-1 overflow-hidden rounded-xl border border-[var(--bg-border)]/60 bg-[var(--bg-main)]"
          >
            <DotBackground containerRef={mainPanelRef} />
            <div className="absolute inset-0 z-10 overflow-y-auto">
              <div className="mx-auto w-full max-w-[56rem] px-8 py-8">
                {activeTab === "home" && (
                  <HomeTab
                    appVersion={appVersion}
                    refreshKey={refreshKey}
                    onSelectTab={setActiveTab}
                    onOpenFile={openFile}
                    onOpenSample={() => void openSample(opening)}
                    onPresent={present}
                  />
                )}
                {activeTab === "slides" && (
                  <SlidesTab
                    searchQuery={searchQuery}
                    onSearchChange={setSearchQuery}
                    searchInputRef={searchInputRef}
                    dragActive={dragActive}
                    urlInput={urlInput}
                    onUrlInputChange={setUrlInput}
                    urlLoading={urlLoading}
                    onOpenFromInput={() => void openFromInput(opening, urlInput)}
                    onOpenFile={openFile}
                    onPresent={present}
                    refreshKey={refreshKey}
                  />
                )}
                {/* The installer keeps its state across tab changes: it is only hidden. */}
                <div hidden={activeTab !== "installer"} data-tab-panel="installer">
                  <TabHeading>Skill Installer</TabHeading>
                  <SkillInstaller />
                </div>
                {activeTab === "settings" && (
                  <div data-tab-panel="settings">
                    <TabHeading>Settings</TabHeading>
                    <SettingsPanel onFoldersChanged={() => setRefreshKey((key) => key + 1)} />
                  </div>
                )}
                {activeTab === "help" && (
                  <HelpTab
                    section={helpSection}
                    onSelectSection={setHelpSection}
                    openError={openError}
                    onShowGuide={() => setShowOnboarding(true)}
                  />
                )}
              </div>
            </div>
          </main>
        </div>
      </div>
    </div>
  );
}

import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { commands, type SkillStatus } from "@/lib/commands";
import { SKILL_REPO_URL } from "@/lib/settings";
import { AgentSkillsInstructions } from "./AgentSkillsInstructions";
import { ClaudeCodeInstructions } from "./ClaudeCodeInstructions";
import { SkillStatusBadge } from "./SkillStatusBadge";
import { statusChip } from "./skillStatusChip";

/** How long "Checking..." stays after a refresh has its answers, so that it can be seen. */
export const REFRESH_SETTLE_MS = 600;

function Request({ children }: { children: ReactNode }) {
  return <em className="text-[var(--text-primary)]">&quot;{children}&quot;</em>;
}

function HintBox() {
  return (
    <div className="flex gap-2.5 rounded-lg border border-[var(--brand)]/25 bg-[var(--brand)]/5 px-3.5 py-3 text-sm leading-relaxed text-[var(--text-secondary)]">
      <Icon name="auto_awesome" size={18} className="mt-0.5 shrink-0 text-[var(--brand)]" />
      <p>
        <strong className="text-[var(--text-primary)]">Your agent can handle this.</strong> If you
        get stuck, just ask — <Request>Install the tessavaron skill for me</Request> or{" "}
        <Request>Update tessavaron to the latest version</Request>.
      </p>
    </div>
  );
}

function ToolCard({
  icon,
  title,
  chip,
  children,
}: {
  icon: string;
  title: string;
  chip: ReactNode;
  children: ReactNode;
}) {
  return (
    <section aria-label={title} className="card-panel p-5">
      <div className="mb-4 flex items-center gap-2.5">
        <span className="flex size-8 items-center justify-center rounded-lg bg-[var(--bg-active)] text-[var(--brand)]">
          <Icon name={icon} size={18} />
        </span>
        <h2 className="text-base font-semibold">{title}</h2>
        {chip}
      </div>
      {children}
    </section>
  );
}

/**
 * The shell keeps this tab mounted behind every other; it takes no props, so the shell's own
 * changes (typing in the address box, drag-over) need not render its cards again.
 */
export const SkillInstaller = memo(function SkillInstaller() {
  const [status, setStatus] = useState<SkillStatus | undefined>(undefined);
  const [latest, setLatest] = useState<string | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    commands.getSkillStatus().then(setStatus, (error) => {
      console.error("Failed to check status:", error);
    });
    // Without network access the published version stays unknown and nothing offers an update.
    commands.getLatestVersion().then(setLatest, () => {});
    return () => clearTimeout(settleTimer.current);
  }, []);

  const refresh = async () => {
    setRefreshing(true);
    const [statusReply, latestReply] = await Promise.allSettled([
      commands.getSkillStatus(),
      commands.getLatestVersion().catch(() => null),
    ]);
    if (statusReply.status === "fulfilled") {
      setStatus(statusReply.value);
      setLatest(latestReply.status === "fulfilled" ? latestReply.value : null);
    } else {
      console.error("Failed to check status:", statusReply.reason);
    }
    clearTimeout(settleTimer.current);
    settleTimer.current = setTimeout(() => setRefreshing(false), REFRESH_SETTLE_MS);
  };

  const claudeChip = statusChip(status?.claude_code, latest);
  const agentChip = statusChip(status?.agent_skills, latest);

  return (
    <div className="flex flex-col gap-4">
      <HintBox />
      <div className="flex items-center justify-between gap-4">
        <p className="text-sm text-[var(--text-secondary)]">
          Install the tessavaron skill for your AI agents.
        </p>
        <div className="flex items-center gap-1">
          <Button variant="ghost" size="sm" disabled={refreshing} onClick={() => void refresh()}>
            <Icon
              name={refreshing ? "sync" : "refresh"}
              size={16}
              className={refreshing ? "animate-spin" : undefined}
            />
            {refreshing ? "Checking..." : "Refresh"}
          </Button>
          <a
            href={SKILL_REPO_URL}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-flex h-7 items-center gap-1 rounded-md px-2.5 text-[0.8rem] font-medium text-[var(--text-secondary)] transition-colors hover:bg-[var(--bg-card)] hover:text-[var(--text-primary)]"
          >
            GitHub
            <Icon name="open_in_new" size={14} />
          </a>
        </div>
      </div>
      <ToolCard icon="terminal" title="Claude Code" chip={<SkillStatusBadge chip={claudeChip} />}>
        <ClaudeCodeInstructions chip={claudeChip} />
      </ToolCard>
      <ToolCard
        icon="extension"
        title="Gemini CLI / Copilot / Codex"
        chip={<SkillStatusBadge chip={agentChip} />}
      >
        <AgentSkillsInstructions chip={agentChip} />
      </ToolCard>
    </div>
  );
});

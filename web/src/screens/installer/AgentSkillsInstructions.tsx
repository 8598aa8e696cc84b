import { SKILL_INSTALL_SCRIPT_URL, SKILL_REPO_URL } from "@/lib/settings";
import { CopyBox } from "./CopyBox";
import { Hint, Note, OptionHeading, SkillInstructions } from "./InstructionParts";
import type { StatusChip } from "./skillStatusChip";

const INSTALL_COMMAND = `curl -sSL ${SKILL_INSTALL_SCRIPT_URL} | bash`;
const CLONE_COMMANDS = `git clone ${SKILL_REPO_URL}.git\ncd tessavaron\n./install.sh`;
const SYMLINKS: readonly [string, string][] = [
  ["Gemini CLI", "ln -s /path/to/tessavaron ~/.gemini/skills/tessavaron"],
  ["GitHub Copilot", "ln -s /path/to/tessavaron .github/skills/tessavaron"],
  ["OpenAI Codex", "ln -s /path/to/tessavaron ~/.codex/skills/tessavaron"],
];

export function AgentSkillsInstructions({ chip }: { chip: StatusChip }) {
  return (
    <SkillInstructions
      chip={chip}
      install={
        <>
          <OptionHeading>Option 1 — One-line install (easiest)</OptionHeading>
          <Hint>Run in your terminal — detects your agents and sets up everything:</Hint>
          <CopyBox text={INSTALL_COMMAND} />
          <OptionHeading>Option 2 — Clone and install</OptionHeading>
          <CopyBox text={CLONE_COMMANDS} />
          <Note>Interactive installer — choose user-level or project-level scope.</Note>
          <OptionHeading>Option 3 — Manual symlink</OptionHeading>
          {SYMLINKS.map(([label, command]) => (
            <div key={label} className="flex flex-col gap-1.5">
              <Hint>{label}</Hint>
              <CopyBox text={command} />
            </div>
          ))}
          <Note>Restart your agent after installing to activate the skill.</Note>
        </>
      }
      current="Skill is installed and up to date."
      update={
        <>
          <Hint>Run the install command again to update:</Hint>
          <CopyBox text={INSTALL_COMMAND} />
        </>
      }
      howToUpdate={
        <>
          <Hint>Run the same install command again:</Hint>
          <CopyBox text={INSTALL_COMMAND} />
        </>
      }
    />
  );
}

import { SKILL_REPO } from "@/lib/settings";
import { CopyBox } from "./CopyBox";
import { Hint, Note, OptionHeading, SkillInstructions } from "./InstructionParts";
import type { StatusChip } from "./skillStatusChip";

const UPDATE_REQUEST =
  "Refresh the tessavaron marketplace and update the plugin to the latest version";
const UPDATE_COMMANDS =
  "claude plugin marketplace update tessavaron\nclaude plugin update tessavaron@tessavaron";

function UpdateWays() {
  return (
    <>
      <Hint>Option 1 — Ask Claude Code:</Hint>
      <CopyBox text={UPDATE_REQUEST} italic />
      <Hint>Option 2 — Run in terminal:</Hint>
      <CopyBox text={UPDATE_COMMANDS} />
    </>
  );
}

export function ClaudeCodeInstructions({ chip }: { chip: StatusChip }) {
  return (
    <SkillInstructions
      chip={chip}
      install={
        <>
          <OptionHeading>Option 1 — Ask Claude Code (easiest)</OptionHeading>
          <Hint>Just tell Claude Code in natural language:</Hint>
          <CopyBox text={`Install the tessavaron plugin from ${SKILL_REPO}`} italic />
          <OptionHeading>Option 2 — Run commands in terminal</OptionHeading>
          <Hint>Step 1: Add the marketplace</Hint>
          <CopyBox text={`claude plugin marketplace add ${SKILL_REPO}`} />
          <Hint>Step 2: Install the plugin</Hint>
          <CopyBox text="claude plugin install tessavaron" />
          <Note>After installing, restart Claude Code to activate the plugin.</Note>
        </>
      }
      current="Plugin is installed and up to date."
      update={<UpdateWays />}
      howToUpdate={<UpdateWays />}
    />
  );
}

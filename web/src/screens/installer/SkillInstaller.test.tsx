import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SKILL_INSTALL_SCRIPT_URL, SKILL_REPO, SKILL_REPO_URL } from "@/lib/settings";
import { fake } from "@/test/fakeTransport";
import { REFRESH_SETTLE_MS, SkillInstaller } from "./SkillInstaller";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

const INSTALL_COMMAND = `curl -sSL ${SKILL_INSTALL_SCRIPT_URL} | bash`;
const UPDATE_REQUEST =
  "Refresh the tessavaron marketplace and update the plugin to the latest version";
const UPDATE_COMMANDS =
  "claude plugin marketplace update tessavaron\nclaude plugin update tessavaron@tessavaron";

let errors: unknown[][];

beforeEach(() => {
  fake.reset();
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...args) => void errors.push(args));
});

function status(claude: [boolean, string | null], agents: [boolean, string | null]) {
  return {
    claude_code: { installed: claude[0], version: claude[1] },
    agent_skills: { installed: agents[0], version: agents[1] },
  };
}

const card = (title: string) => within(screen.getByRole("region", { name: title }));
const claude = () => card("Claude Code");
const agents = () => card("Gemini CLI / Copilot / Codex");
const copyTexts = (scope: ReturnType<typeof card>) =>
  scope
    .queryAllByTitle("Copy to clipboard")
    .map((button) => button.parentElement?.querySelector("pre")?.textContent);

async function settle() {
  await act(async () => {});
}

describe("the skill installer", () => {
  it("before the first status reply shows the install instructions and no chip", async () => {
    fake.on("get_skill_status", () => new Promise(() => {}));
    fake.fail("get_latest_version", "Failed to check for updates: offline");
    render(<SkillInstaller />);
    await settle();
    expect(document.querySelector("[data-slot=skill-chip]")).toBeNull();
    expect(copyTexts(claude())).toEqual([
      `Install the tessavaron plugin from ${SKILL_REPO}`,
      `claude plugin marketplace add ${SKILL_REPO}`,
      "claude plugin install tessavaron",
    ]);
    expect(copyTexts(agents())).toEqual([
      INSTALL_COMMAND,
      `git clone ${SKILL_REPO_URL}.git\ncd tessavaron\n./install.sh`,
      "ln -s /path/to/tessavaron ~/.gemini/skills/tessavaron",
      "ln -s /path/to/tessavaron .github/skills/tessavaron",
      "ln -s /path/to/tessavaron ~/.codex/skills/tessavaron",
    ]);
    expect(claude().getByText("After installing, restart Claude Code to activate the plugin."));
    expect(agents().getByText("Restart your agent after installing to activate the skill."));
    const link = screen.getByRole("link", { name: /GitHub/ });
    expect(link).toHaveAttribute("href", SKILL_REPO_URL);
    expect(link).toHaveAttribute("target", "_blank");
    expect(link.getAttribute("rel")).toMatch(/noreferrer/);
    expect(errors).toEqual([]);
  });

  it("an older installed version: amber chip, the update box and the instructions twice", async () => {
    fake.on("get_skill_status", status([true, "1.1.0"], [true, "1.1.0"]));
    fake.on("get_latest_version", "1.2.0");
    render(<SkillInstaller />);
    expect(await claude().findByText("v1.1.0 → v1.2.0")).toHaveAttribute("data-chip", "update");
    expect(agents().getByText("v1.1.0 → v1.2.0")).toHaveAttribute("data-chip", "update");
    expect(claude().getByText("Update available: v1.1.0 → v1.2.0")).toBeInTheDocument();
    expect(copyTexts(claude())).toEqual([
      UPDATE_REQUEST,
      UPDATE_COMMANDS,
      UPDATE_REQUEST,
      UPDATE_COMMANDS,
    ]);
    expect(agents().getByText("Run the install command again to update:")).toBeInTheDocument();
    expect(copyTexts(agents())).toEqual([INSTALL_COMMAND, INSTALL_COMMAND]);
    expect(screen.queryByText("Plugin is installed and up to date.")).toBeNull();
  });

  it("the latest version installed: muted chip, the green line and How to update", async () => {
    fake.on("get_skill_status", status([true, "1.2.0"], [true, null]));
    fake.on("get_latest_version", "1.2.0");
    render(<SkillInstaller />);
    expect(await claude().findByText("v1.2.0")).toHaveAttribute("data-chip", "current");
    expect(claude().getByText("Plugin is installed and up to date.")).toBeInTheDocument();
    expect(claude().getByText("How to update")).toBeInTheDocument();
    expect(copyTexts(claude())).toEqual([UPDATE_REQUEST, UPDATE_COMMANDS]);
    // Installed without a readable version: only the icon, and never an update.
    const chip = screen
      .getByRole("region", { name: "Gemini CLI / Copilot / Codex" })
      .querySelector("[data-slot=skill-chip]");
    expect(chip).toHaveAttribute("data-chip", "installed");
    expect(agents().getByText("Skill is installed and up to date.")).toBeInTheDocument();
    expect(document.querySelector("[data-slot=skill-update-box]")).toBeNull();
  });

  it("without the published version every installed family counts as current", async () => {
    fake.on("get_skill_status", status([true, "1.1.0"], [false, null]));
    fake.fail("get_latest_version", "Failed to check for updates: offline");
    render(<SkillInstaller />);
    expect(await claude().findByText("v1.1.0")).toHaveAttribute("data-chip", "current");
    expect(agents().getByText("Not installed")).toBeInTheDocument();
    expect(document.querySelector("[data-slot=skill-update-box]")).toBeNull();
  });

  it("Refresh shows Checking... until 600 ms after both answers, then applies them together", async () => {
    vi.useFakeTimers();
    try {
      fake.on("get_skill_status", status([true, "1.1.0"], [false, null]));
      fake.on("get_latest_version", "1.2.0");
      render(<SkillInstaller />);
      await settle();
      expect(claude().getByText("v1.1.0 → v1.2.0")).toBeInTheDocument();

      // The published version is gone now: the refresh clears the earlier one.
      fake.on("get_skill_status", status([true, "1.1.0"], [true, "1.2.0"]));
      fake.fail("get_latest_version", "Failed to check for updates: offline");
      fireEvent.click(screen.getByRole("button", { name: /Refresh/ }));
      expect(screen.getByRole("button", { name: /Checking\.\.\./ })).toBeInTheDocument();
      await settle();
      expect(claude().getByText("v1.1.0")).toHaveAttribute("data-chip", "current");
      expect(agents().getByText("v1.2.0")).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(REFRESH_SETTLE_MS - 1));
      expect(screen.getByRole("button", { name: /Checking\.\.\./ })).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole("button", { name: /Refresh/ })).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed status refresh is logged and keeps both earlier values", async () => {
    fake.on("get_skill_status", status([true, "1.1.0"], [false, null]));
    fake.on("get_latest_version", "1.2.0");
    render(<SkillInstaller />);
    await claude().findByText("v1.1.0 → v1.2.0");
    fake.fail("get_skill_status", "Could not determine home directory");
    fake.on("get_latest_version", "9.9.9");
    fireEvent.click(screen.getByRole("button", { name: /Refresh/ }));
    await settle();
    expect(errors.some((args) => args[0] === "Failed to check status:")).toBe(true);
    expect(claude().getByText("v1.1.0 → v1.2.0")).toBeInTheDocument();
  });
});

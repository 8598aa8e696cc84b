export interface OnboardingStep {
  num: string;
  icon: string;
  title: string;
  desc: string;
  prerequisite?: boolean;
}

export const ONBOARDING_STEPS: readonly OnboardingStep[] = [
  {
    num: "0",
    icon: "terminal",
    title: "Have an AI Agent",
    desc: "Claude Code, Codex, or Gemini CLI installed and ready.",
    prerequisite: true,
  },
  {
    num: "1",
    icon: "download",
    title: "Install the Skill",
    desc: "Use the Skill Installer to add tessavaron to your agent.",
  },
  {
    num: "2",
    icon: "auto_awesome",
    title: "Generate Slides",
    desc: "Ask your agent to create a presentation with /tessavaron, or convert existing HTML with /tessavaron-convert.",
  },
  {
    num: "3",
    icon: "slideshow",
    title: "Present",
    desc: "Open the HTML file here to manage and present your slides.",
  },
];

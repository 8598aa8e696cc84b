// The skill installer is built on its own; its tab hosts nothing yet.
export function SkillInstaller() {
  return null;
}

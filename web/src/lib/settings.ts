// The publisher's addresses, from config/publisher.json, the one file that holds them: the native
// side's build reads the same file. Named imports, so that the bundle carries only these.
export {
  DOCS_URL,
  SKILL_INSTALL_SCRIPT_URL,
  SKILL_MANIFEST_URL,
  SKILL_REPO,
  SKILL_REPO_URL,
  UPDATE_MANIFEST_URL,
  WEBSITE_URL,
} from "@config/publisher.json";

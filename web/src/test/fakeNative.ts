// For the tests that still replace `@/lib/native` as a whole, with
//   vi.mock("@/lib/native", () => import("@/test/fakeNative"));
// it is the real facade over the fake transport, so those tests and the ones that mock
// `@/lib/transport` share one fake. New tests mock the transport instead (`@/test/fakeTransport`).
import { vi } from "vitest";

vi.doMock("@/lib/transport", () => import("@/test/fakeTransport"));
const facade = await vi.importActual<typeof import("@/lib/native")>("@/lib/native");

export { fake, type Call } from "@/test/fakeTransport";
export type * from "@/lib/native";
export const {
  invoke,
  listen,
  onDragDropEvent,
  homeDir,
  getVersion,
  saveDialog,
  openUrl,
  relaunch,
  checkUpdate,
  updateManifestUrlOverride,
} = facade;

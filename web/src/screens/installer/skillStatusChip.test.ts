// @vitest-environment node
import { describe, expect, it } from "vitest";
import { needsUpdate, statusChip, type StatusChip } from "./skillStatusChip";

const installed = (version: string | null) => ({ installed: true, version });
const absent = { installed: false, version: null };

describe("needsUpdate and the status chip", () => {
  it.each<
    [
      string,
      { installed: boolean; version: string | null } | undefined,
      string | null,
      boolean,
      StatusChip,
    ]
  >([
    ["no status yet", undefined, "1.2.0", false, { kind: "none" }],
    ["not installed", absent, "1.2.0", false, { kind: "not-installed" }],
    [
      "not installed, with a stray version",
      { installed: false, version: "1.0.0" },
      "1.2.0",
      false,
      { kind: "not-installed" },
    ],
    [
      "installed at the latest",
      installed("1.2.0"),
      "1.2.0",
      false,
      { kind: "current", version: "1.2.0" },
    ],
    [
      "installed older",
      installed("1.1.0"),
      "1.2.0",
      true,
      { kind: "update", version: "1.1.0", latest: "1.2.0" },
    ],
    [
      "installed newer (text differs)",
      installed("1.3.0"),
      "1.2.0",
      true,
      { kind: "update", version: "1.3.0", latest: "1.2.0" },
    ],
    [
      "same version but another spelling",
      installed("v1.2.0"),
      "1.2.0",
      true,
      { kind: "update", version: "v1.2.0", latest: "1.2.0" },
    ],
    [
      "installed, latest unknown",
      installed("1.1.0"),
      null,
      false,
      { kind: "current", version: "1.1.0" },
    ],
    [
      "installed, latest empty",
      installed("1.1.0"),
      "",
      false,
      { kind: "current", version: "1.1.0" },
    ],
    ["installed without a version", installed(null), "1.2.0", false, { kind: "installed" }],
    ["installed with an empty version", installed(""), "1.2.0", false, { kind: "installed" }],
  ])("%s", (_name, status, latest, expectedNeedsUpdate, expectedChip) => {
    if (status) expect(needsUpdate(status, latest)).toBe(expectedNeedsUpdate);
    expect(statusChip(status, latest)).toEqual(expectedChip);
  });
});

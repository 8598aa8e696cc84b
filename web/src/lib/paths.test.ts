// @vitest-environment node
import { describe, expect, it } from "vitest";
import { displayDirectory, displayFolder, formatOpenedDate, lastPathComponent } from "./paths";

describe("displayDirectory", () => {
  it.each([
    ["/Users/ana/decks/a.html", "~/decks/"],
    ["/Users/ana/a.html", "~/"],
    ["C:\\decks\\a.html", "C:/decks/"],
    ["C:\\Users\\ana\\a.html", "C:/Users/ana/"],
    ["/home/ana/decks/a.html", "/home/ana/decks/"],
    ["/srv/Users/ana/a.html", "/srv/Users/ana/"],
    ["https://example.org/talks/k.html", "https://example.org/talks/"],
    ["a.html", "/"],
  ])("%s shows %s", (path, expected) => {
    expect(displayDirectory(path)).toBe(expected);
  });
});

describe("displayFolder", () => {
  it.each([
    ["/Users/ana/decks", "~/decks"],
    ["/Users/ana", "~"],
    ["/Users/ana/", "~/"],
    ["C:\\Users\\ana\\decks", "C:/Users/ana/decks"],
    ["C:\\decks", "C:/decks"],
    ["/home/ana/decks", "/home/ana/decks"],
    ["/srv/Users/ana/decks", "/srv/Users/ana/decks"],
    ["/Users/", "/Users/"],
  ])("%s is listed as %s", (path, expected) => {
    expect(displayFolder(path)).toBe(expected);
  });
});

describe("lastPathComponent", () => {
  it.each([
    ["/d/talk.html", "talk.html"],
    ["C:\\d\\talk.html", "talk.html"],
    ["/d/", ""],
    ["talk.html", "talk.html"],
  ])("%s gives %s", (path, expected) => {
    expect(lastPathComponent(path)).toBe(expected);
  });
});

describe("formatOpenedDate", () => {
  it("writes the short month and day in the local time zone", () => {
    const stamp = "2026-03-05T12:00:00Z";
    const expected = new Date(stamp).toLocaleDateString("en-US", {
      month: "short",
      day: "numeric",
    });
    expect(formatOpenedDate(stamp)).toBe(expected);
    expect(expected).toMatch(/^Mar [4-6]$/);
  });

  it.each([[""], ["yesterday"]])("gives nothing for %j", (stamp) => {
    expect(formatOpenedDate(stamp)).toBe("");
  });
});

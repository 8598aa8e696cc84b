// @vitest-environment node
import { describe, expect, it } from "vitest";
import { buttonVariants } from "@/components/ui/button-variants";
import { mergeClassNames } from "./mergeClassNames";

describe("mergeClassNames", () => {
  it.each([
    [
      "strings, arrays and condition objects, falsy values dropped",
      ["a", ["b", ["c"]], { d: true, e: false }, null, undefined, false, 0, ""],
      "a b c d",
    ],
    ["the later of two conflicting utilities wins", ["px-2 py-1", "px-4"], "py-1 px-4"],
    [
      "theme colours conflict with arbitrary ones",
      ["bg-primary text-primary-foreground", "bg-[var(--brand)] text-black"],
      "bg-[var(--brand)] text-black",
    ],
    [
      "different properties stay",
      ["text-sm", "text-muted-foreground"],
      "text-sm text-muted-foreground",
    ],
    [
      "variants are kept apart",
      ["hover:bg-muted bg-primary", "bg-secondary"],
      "hover:bg-muted bg-secondary",
    ],
  ])("%s", (_name, input, expected) => {
    expect(mergeClassNames(...input)).toBe(expected);
  });
});

describe("buttonVariants", () => {
  it("defaults to the default variant and size", () => {
    const classes = buttonVariants().split(" ");
    expect(classes).toEqual(
      expect.arrayContaining([
        "group/button",
        "bg-primary",
        "text-primary-foreground",
        "h-8",
        "gap-1.5",
      ]),
    );
  });

  it("lets className override the variant and the size", () => {
    const classes = buttonVariants({ size: "sm", className: "bg-[var(--brand)] h-10" }).split(" ");
    expect(classes).toContain("bg-[var(--brand)]");
    expect(classes).toContain("h-10");
    expect(classes).not.toContain("bg-primary");
    expect(classes).not.toContain("h-7");
  });

  it.each([
    ["ghost", "hover:bg-muted"],
    ["outline", "border-border"],
    ["secondary", "bg-secondary"],
    ["destructive", "text-destructive"],
    ["link", "underline-offset-4"],
  ] as const)("variant %s carries its classes", (variant, expected) => {
    expect(buttonVariants({ variant }).split(" ")).toContain(expected);
  });

  it.each([
    ["icon", "size-8"],
    ["icon-xs", "size-6"],
    ["icon-sm", "size-7"],
    ["icon-lg", "size-9"],
    ["lg", "h-9"],
    ["xs", "h-6"],
  ] as const)("size %s carries its classes", (size, expected) => {
    expect(buttonVariants({ size }).split(" ")).toContain(expected);
  });
});

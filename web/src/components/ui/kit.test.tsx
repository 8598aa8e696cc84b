import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "@/store/useAppStore";
import { Button } from "./button";
import { Input } from "./input";
import { ToolIcon } from "./tool-icon";

describe("Button and Input", () => {
  it("render their primitives with the data-slot hooks and merged classes", () => {
    render(
      <>
        <Button variant="ghost" size="icon" className="size-9" title="Pen" />
        <Input placeholder="Folder" className="h-10" aria-invalid />
      </>,
    );
    const button = screen.getByTitle("Pen");
    expect(button.tagName).toBe("BUTTON");
    expect(button).toHaveAttribute("data-slot", "button");
    expect(button.className.split(" ")).toContain("size-9");
    expect(button.className.split(" ")).not.toContain("size-8");

    const input = screen.getByPlaceholderText("Folder");
    expect(input).toHaveAttribute("data-slot", "input");
    expect(input).toHaveAttribute("aria-invalid", "true");
    expect(input.className.split(" ")).toContain("h-10");
    expect(input.className.split(" ")).not.toContain("h-8");
  });

  it("passes a disabled state through", () => {
    render(<Button disabled>Open</Button>);
    expect(screen.getByRole("button", { name: "Open" })).toBeDisabled();
  });
});

describe("ToolIcon", () => {
  beforeEach(() => useAppStore.setState({ showHotkeys: false }));

  it("shows its icon, and its hotkey's capital while hotkeys are shown", () => {
    const { container } = render(
      <>
        <ToolIcon icon="edit" hotkey="p" />
        <ToolIcon icon="view_sidebar" />
      </>,
    );
    expect(container.querySelectorAll("[data-icon-name]")).toHaveLength(2);
    act(() => useAppStore.setState({ showHotkeys: true }));
    expect(container.querySelector("[data-slot=tool-hotkey]")).toHaveTextContent(/^P$/);
    expect(
      [...container.querySelectorAll("[data-icon-name]")].map((icon) => icon.textContent),
    ).toEqual(["view_sidebar"]);
  });
});

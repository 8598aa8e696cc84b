import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Button } from "./button";
import { Input } from "./input";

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

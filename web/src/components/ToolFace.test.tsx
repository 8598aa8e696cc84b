import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { ToolFace } from "@/components/ToolFace";
import { useAppStore } from "@/store/useAppStore";

describe("ToolFace", () => {
  beforeEach(() => useAppStore.setState({ showHotkeys: false }));

  it("shows its icon, and its hotkey's capital while hotkeys are shown", () => {
    const { container } = render(
      <>
        <ToolFace icon="edit" hotkey="p" />
        <ToolFace icon="view_sidebar" />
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

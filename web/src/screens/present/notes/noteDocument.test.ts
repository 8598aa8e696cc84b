import { describe, expect, it } from "vitest";
import { linesToParagraph, parseInlineBold, plainTextToDoc, type DocNode } from "./noteDocument";

const text = (value: string): DocNode => ({ type: "text", text: value });
const bold = (value: string): DocNode => ({ type: "text", text: value, marks: [{ type: "bold" }] });
const br: DocNode = { type: "hardBreak" };
const paragraph = (...content: DocNode[]): DocNode => ({ type: "paragraph", content });
const bullets = (...items: DocNode[][]): DocNode => ({
  type: "bulletList",
  content: items.map((content) => ({ type: "listItem", content: [paragraph(...content)] })),
});
const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

describe("plainTextToDoc", () => {
  it.each<[string, string, DocNode]>([
    ["empty", "", doc()],
    ["white space only", " \n\t \n", doc()],
    [
      "the worked example",
      "**Intro**\nWelcome\n\n- one\n- two",
      doc(paragraph(bold("Intro"), br, text("Welcome")), bullets([text("one")], [text("two")])),
    ],
    ["mixed hyphen and asterisk markers", "- a\n* b", doc(bullets([text("a")], [text("b")]))],
    [
      "a hyphen line and a plain line",
      "- a\nplain",
      doc(paragraph(text("- a"), br, text("plain"))),
    ],
    ["an indented hyphen is no bullet", " - a", doc(paragraph(text(" - a")))],
    [
      "a hyphen without its blank is no bullet",
      "-a\n- b",
      doc(paragraph(text("-a"), br, text("- b"))),
    ],
    [
      "a trailing line feed ends the block in a hard break, so the list is no list",
      "- a\n- b\n",
      doc(paragraph(text("- a"), br, text("- b"), br)),
    ],
    [
      "three line feeds separate as two do",
      "a\n\n\nb",
      doc(paragraph(text("a")), paragraph(text("b"))),
    ],
    [
      "carriage returns are ordinary characters",
      "a\r\n\r\nb",
      doc(paragraph(text("a\r"), br, text("\r"), br, text("b"))),
    ],
    [
      "an empty line inside a block keeps its break",
      "a\n \nb",
      doc(paragraph(text("a"), br, text(" "), br, text("b"))),
    ],
    ["a bullet of asterisks only stays literal", "- ***", doc(bullets([text("***")]))],
    ["a line of four asterisks stays literal", "****", doc(paragraph(text("****")))],
  ])("%s", (_name, input, expected) => {
    expect(plainTextToDoc(input)).toEqual(expected);
  });
});

describe("parseInlineBold", () => {
  it.each<[string, string, DocNode[]]>([
    ["no runs", "plain words", [text("plain words")]],
    ["an empty line", "", []],
    ["two runs with words between", "**a** and **b**", [bold("a"), text(" and "), bold("b")]],
    ["a run followed by a letter and two asterisks", "**a**b**", [bold("a"), text("b**")]],
    ["no run, yet the piece begins and ends with two asterisks", "**a*b**", [bold("a*b")]],
    ["two asterisks alone", "**", [text("**")]],
    ["three asterisks alone", "***", [text("***")]],
    ["asterisk-only pieces around a run", "****x**", [text("**"), bold("x")]],
    ["five asterisks keep their middle one bold", "*****", [bold("*")]],
  ])("%s", (_name, input, expected) => {
    expect(parseInlineBold(input)).toEqual(expected);
    // The editor refuses a document holding an empty text node.
    for (const node of parseInlineBold(input)) expect(node.text).not.toBe("");
  });
});

describe("linesToParagraph", () => {
  it("puts one hard break between lines and none before the first", () => {
    expect(linesToParagraph(["", "a", ""])).toEqual(paragraph(br, text("a"), br));
  });
});

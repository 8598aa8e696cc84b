// Note texts as editor documents. The native side stores either the JSON text of an editor
// document (what the editor saves) or plain text with a light markup (what a deck's embedded or
// sidecar notes give): a title between two pairs of asterisks, blank-line separated paragraphs,
// and bullet lines that begin with a hyphen or an asterisk and a blank.

export interface DocMark {
  type: string;
}

export interface DocNode {
  type: string;
  content?: DocNode[];
  text?: string;
  marks?: DocMark[];
  attrs?: Record<string, unknown>;
}

const BOLD_RUN = /\*\*[^*]+\*\*/g;
const BULLET_LINE = /^[-*] /;

function textNode(text: string, bold: boolean): DocNode {
  return bold ? { type: "text", text, marks: [{ type: "bold" }] } : { type: "text", text };
}

/**
 * One line as text nodes: each run of two asterisks, non-asterisks and two asterisks is bold, and
 * so is any other piece that begins and ends with two asterisks. A piece made of asterisks alone
 * (such as "***") would be bold with no text, which the editor refuses; it stays literal text.
 */
export function parseInlineBold(line: string): DocNode[] {
  const pieces: string[] = [];
  let last = 0;
  for (const match of line.matchAll(BOLD_RUN)) {
    pieces.push(line.slice(last, match.index), match[0]);
    last = match.index + match[0].length;
  }
  pieces.push(line.slice(last));

  const nodes: DocNode[] = [];
  for (const piece of pieces) {
    if (piece === "") continue;
    const inner = piece.length > 4 ? piece.slice(2, -2) : "";
    const bold = piece.startsWith("**") && piece.endsWith("**") && inner !== "";
    nodes.push(bold ? textNode(inner, true) : textNode(piece, false));
  }
  return nodes;
}

/** Lines as one paragraph, a hard break between two lines; an empty line keeps its break. */
export function linesToParagraph(lines: string[]): DocNode {
  const content: DocNode[] = [];
  lines.forEach((line, index) => {
    if (index > 0) content.push({ type: "hardBreak" });
    content.push(...parseInlineBold(line));
  });
  return { type: "paragraph", content };
}

/** A plain note text as an editor document. Only line feeds separate lines and blocks. */
export function plainTextToDoc(text: string): DocNode {
  if (text.trim() === "") return { type: "doc", content: [] };
  const blocks: DocNode[] = [];
  for (const block of text.split(/\n{2,}/)) {
    if (block.trim() === "") continue;
    const lines = block.split("\n");
    if (lines.every((line) => BULLET_LINE.test(line))) {
      blocks.push({
        type: "bulletList",
        content: lines.map((line) => ({
          type: "listItem",
          content: [{ type: "paragraph", content: parseInlineBold(line.slice(2)) }],
        })),
      });
    } else {
      blocks.push(linesToParagraph(lines));
    }
  }
  return { type: "doc", content: blocks };
}

/**
 * The document a stored note text stands for: its JSON when it parses as JSON, else the plain
 * markup read by `plainTextToDoc`. A JSON value that is not a document is handed on as it is;
 * the editor shows it as an empty note.
 */
export function noteTextToContent(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return plainTextToDoc(text);
  }
}

/** The part of an editor node that `isDocumentEmpty` looks at. */
export interface NodeLike {
  isText: boolean;
  isLeaf: boolean;
  text?: string | null;
  descendants: (visit: (node: NodeLike) => boolean) => void;
}

/**
 * Whether a document holds nothing: no non-empty text and no leaf such as a hard break or a
 * rule. White space is content.
 */
export function isDocumentEmpty(doc: NodeLike): boolean {
  let empty = true;
  doc.descendants((node) => {
    if (node.isText ? Boolean(node.text) : node.isLeaf) empty = false;
    return empty;
  });
  return empty;
}

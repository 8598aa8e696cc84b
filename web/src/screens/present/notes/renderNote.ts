// A stored note as sanitised HTML for the read-only floating card.
import { generateHTML } from "@tiptap/html";
import StarterKit from "@tiptap/starter-kit";
import DOMPurify from "dompurify";
import type { JSONContent } from "@tiptap/core";
import { noteTextToContent } from "./noteDocument";

const EXTENSIONS = [StarterKit];

/**
 * The note's HTML by the editor library's generator, cleaned by DOMPurify, or "" when there is
 * no note or the document cannot be rendered. Notes may come from any deck, so nothing in them
 * may run: no handler attributes, no script addresses.
 */
export function renderNoteHtml(text: string | undefined): string {
  if (!text) return "";
  try {
    const html = generateHTML(noteTextToContent(text) as JSONContent, EXTENSIONS);
    return DOMPurify.sanitize(html);
  } catch {
    return "";
  }
}

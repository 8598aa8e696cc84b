import Placeholder from "@tiptap/extension-placeholder";
import type { Editor } from "@tiptap/react";
import { EditorContent, useEditor, useEditorState } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import { useCallback, useEffect, useRef } from "react";
import { Icon } from "@/components/ui/icon";
import { commands } from "@/lib/commands";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { isDocumentEmpty, noteTextToContent, plainTextToDoc } from "./noteDocument";
import "./notes.css";

export const NOTES_PLACEHOLDER = "Add speaker notes, or ask your AI to generate them for you...";
export const RESET_FAILED_ALERT = "No embedded or sidecar notes found for this presentation.";
export const SAVE_DELAY_MS = 500;

export interface SpeakerNotesEditorProps {
  filePath: string;
  slideIndex: number;
}

/** Which deck's slide a note belongs to. */
function noteKey(filePath: string, slideIndex: number): string {
  return `${slideIndex}\n${filePath}`;
}

function isEmptyDocJson(content: unknown): boolean {
  if (typeof content !== "object" || content === null) return false;
  const doc = content as { type?: unknown; content?: unknown };
  return doc.type === "doc" && Array.isArray(doc.content) && doc.content.length === 0;
}

function isEmpty(editor: Editor): boolean {
  return isDocumentEmpty(editor.state.doc);
}

/** The text stored for what the editor holds: an emptied editor removes the note. */
function noteTextOf(editor: Editor): string {
  return isEmpty(editor) ? "" : JSON.stringify(editor.getJSON());
}

function saveNote(filePath: string, slideIndex: number, text: string) {
  commands.saveNote(filePath, slideIndex, text).catch((error: unknown) => {
    console.error("Failed to save note:", error);
  });
}

/** Shows `text` (a stored note) in the editor without an update event, so nothing is saved. */
function showNote(editor: Editor, text: string | undefined) {
  if (!text) {
    editor.commands.clearContent(false);
    return;
  }
  const content = noteTextToContent(text);
  if (isEmptyDocJson(content)) {
    // A note of white space only: the editor fills a document without blocks with nothing.
    editor.commands.clearContent(false);
    return;
  }
  editor.commands.setContent(content as Parameters<Editor["commands"]["setContent"]>[0], {
    emitUpdate: false,
  });
}

export function SpeakerNotesEditor({ filePath, slideIndex }: SpeakerNotesEditorProps) {
  // Read when a save is sent: a save always goes to the deck and slide shown at that moment.
  const currentRef = useRef({ filePath, slideIndex });
  // The deck and slide whose note the editor holds, and the only place an edit may be saved to.
  // None while a slide's note is loading: the editor then still holds the last slide's note, and
  // is read-only, so neither that note nor anything typed lands on the next slide.
  const ownerKeyRef = useRef<string | null>(null);
  const saveTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelSaveTimer = () => {
    if (saveTimerRef.current !== null) {
      clearTimeout(saveTimerRef.current);
      saveTimerRef.current = null;
    }
  };

  const editor = useEditor({
    extensions: [StarterKit, Placeholder.configure({ placeholder: NOTES_PLACEHOLDER })],
    editorProps: { attributes: { "aria-label": "Speaker notes", spellcheck: "false" } },
    onUpdate: ({ editor: updated }) => {
      cancelSaveTimer();
      const { filePath: path, slideIndex: slide } = currentRef.current;
      if (ownerKeyRef.current !== noteKey(path, slide)) return;
      if (isEmpty(updated)) {
        saveNote(path, slide, "");
        return;
      }
      saveTimerRef.current = setTimeout(() => {
        saveTimerRef.current = null;
        saveNote(path, slide, noteTextOf(updated));
      }, SAVE_DELAY_MS);
    },
  });

  const toolbar = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      bold: current?.isActive("bold") ?? false,
      bulletList: current?.isActive("bulletList") ?? false,
    }),
  });

  // Every change of deck or slide: flush what the editor holds to the slide left, then load.
  useEffect(() => {
    currentRef.current = { filePath, slideIndex };
    const key = noteKey(filePath, slideIndex);
    let active = true;
    ownerKeyRef.current = null;
    editor?.setEditable(false, false);
    const own = () => {
      ownerKeyRef.current = key;
      editor?.setEditable(true, false);
    };
    commands
      .loadNotes(filePath)
      .then((notes) => {
        // A reply for a deck or slide no longer shown is never applied.
        if (!active || !editor || editor.isDestroyed) return;
        showNote(editor, notes[String(slideIndex)]);
        own();
      })
      .catch((error: unknown) => {
        console.error("Failed to load notes:", error);
        if (!active || !editor || editor.isDestroyed) return;
        // The slide's note is unknown: it shows as empty, and nothing is saved over the stored
        // note unless the user types.
        editor.commands.clearContent(false);
        own();
      });
    return () => {
      active = false;
      cancelSaveTimer();
      if (!editor || editor.isDestroyed || ownerKeyRef.current !== key) return;
      if (!isEmpty(editor)) saveNote(filePath, slideIndex, noteTextOf(editor));
    };
  }, [editor, filePath, slideIndex]);

  const reset = useCallback(async () => {
    if (!editor) return;
    const { filePath: path, slideIndex: slide } = currentRef.current;
    let notes;
    try {
      notes = await commands.reloadSidecarNotes(path);
    } catch {
      window.alert(RESET_FAILED_ALERT);
      return;
    }
    const now = currentRef.current;
    if (editor.isDestroyed || now.filePath !== path || now.slideIndex !== slide) return;
    cancelSaveTimer();
    ownerKeyRef.current = noteKey(path, slide);
    editor.setEditable(true, false);
    const text = notes[String(slide)];
    const doc = text ? plainTextToDoc(text) : null;
    if (!doc || isEmptyDocJson(doc)) {
      editor.commands.clearContent(false);
      return;
    }
    editor.commands.setContent(doc as Parameters<Editor["commands"]["setContent"]>[0], {
      emitUpdate: false,
    });
    saveNote(path, slide, noteTextOf(editor));
  }, [editor]);

  const toolbarButton = (
    name: string,
    title: string,
    icon: string,
    active: boolean,
    toggle: (current: Editor) => void,
  ) => (
    <button
      type="button"
      title={title}
      aria-label={name}
      aria-pressed={active}
      data-active={active || undefined}
      className={mergeClassNames(
        "inline-flex size-7 items-center justify-center rounded-md text-[var(--text-secondary)] transition-colors hover:bg-[var(--bg-card-hover)]",
        active && "bg-[var(--brand)]/15 text-[var(--brand)]",
      )}
      onMouseDown={(event) => {
        // The editor keeps its selection: the press never moves the focus to the button.
        event.preventDefault();
        if (editor) toggle(editor);
      }}
    >
      <Icon name={icon} size={16} />
    </button>
  );

  return (
    <section
      data-slot="speaker-notes"
      className="card-panel flex min-h-0 flex-1 flex-col overflow-hidden"
    >
      <header className="flex items-center justify-between px-4 pt-3 pb-2">
        <span className="section-label">Speaker Notes</span>
        <button
          type="button"
          title="Reload notes from presentation"
          className="inline-flex items-center gap-1 rounded-md px-1.5 py-0.5 text-[11px] text-[var(--text-muted)] transition-colors hover:bg-[var(--bg-card-hover)] hover:text-[var(--text-secondary)]"
          onClick={() => void reset()}
        >
          <Icon name="refresh" size={14} />
          Reset
        </button>
      </header>
      <div className="flex items-center gap-1 border-y border-[var(--bg-border)] px-3 py-1">
        {toolbarButton("Bold", "Bold (⌘B)", "format_bold", toolbar?.bold ?? false, (current) =>
          current.chain().focus().toggleBold().run(),
        )}
        {toolbarButton(
          "Bullet list",
          "Bullet list",
          "format_list_bulleted",
          toolbar?.bulletList ?? false,
          (current) => current.chain().focus().toggleBulletList().run(),
        )}
      </div>
      <div className="notes-editor min-h-0 flex-1 overflow-y-auto">
        <EditorContent editor={editor} className="h-full" />
      </div>
    </section>
  );
}

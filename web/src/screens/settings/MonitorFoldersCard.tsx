import { useCallback, useEffect, useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { Input } from "@/components/ui/input";
import { commands } from "@/lib/commands";
import { errorMessage } from "@/lib/errorMessage";
import { displayFolder } from "@/lib/paths";
import { SettingsCard } from "./SettingsCard";

export interface MonitorFoldersCardProps {
  onFoldersChanged: () => void;
}

export function MonitorFoldersCard({ onFoldersChanged }: MonitorFoldersCardProps) {
  const [folders, setFolders] = useState<string[]>([]);
  const [folderInput, setFolderInput] = useState("");
  // Why the typed folder was refused, shown beside the box until the next attempt.
  const [folderError, setFolderError] = useState<string | null>(null);

  const loadFolders = useCallback(async () => {
    setFolders(await commands.getWatchedFolders());
  }, []);

  useEffect(() => {
    loadFolders().catch((error) => console.error("Failed to load folders:", error));
  }, [loadFolders]);

  const afterChange = async () => {
    await loadFolders();
    onFoldersChanged();
  };

  const addPickedFolder = async () => {
    try {
      const folder = await commands.pickFolder();
      if (!folder) return;
      await commands.addWatchedFolder(folder);
      await afterChange();
    } catch (error) {
      console.error("Failed to add folder:", error);
    }
  };

  const addTypedFolder = async (event: FormEvent) => {
    event.preventDefault();
    const folder = folderInput.trim();
    if (!folder) return;
    setFolderError(null);
    try {
      await commands.addWatchedFolder(folder);
    } catch (error) {
      // A refused text stays in the input, so the user can correct it.
      console.error("Failed to add folder:", error);
      setFolderError(errorMessage(error));
      return;
    }
    setFolderInput("");
    try {
      await afterChange();
    } catch (error) {
      console.error("Failed to add folder:", error);
    }
  };

  const removeFolder = async (folder: string) => {
    try {
      // The stored text, never the display form: the native side matches it byte for byte.
      await commands.removeWatchedFolder(folder);
      await afterChange();
    } catch (error) {
      console.error("Failed to remove folder:", error);
    }
  };

  return (
    <SettingsCard
      title="Monitor Folders"
      description="HTML presentations in these folders will appear in the Presenter view."
      aside={
        <Button variant="outline" size="sm" onClick={() => void addPickedFolder()}>
          <Icon name="create_new_folder" size={16} />
          Add Folder
        </Button>
      }
    >
      {folders.length === 0 ? (
        <p className="py-2 text-sm text-[var(--text-muted)]">No folders added yet.</p>
      ) : (
        <ul data-slot="watched-folders" className="flex flex-col gap-1">
          {folders.map((folder) => (
            <li
              key={folder}
              className="flex items-center gap-2 rounded-lg bg-[var(--bg-active)] py-1.5 pr-1.5 pl-3"
            >
              <Icon name="folder" size={16} className="shrink-0 text-[var(--text-muted)]" />
              <span
                title={folder}
                className="min-w-0 flex-1 truncate font-mono text-[12px] text-[var(--text-secondary)]"
              >
                {displayFolder(folder)}
              </span>
              <button
                type="button"
                title="Remove folder"
                aria-label="Remove folder"
                onClick={() => void removeFolder(folder)}
                className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-[var(--text-muted)] transition-colors hover:bg-red-500/15 hover:text-red-400"
              >
                <Icon name="close" size={16} />
              </button>
            </li>
          ))}
        </ul>
      )}
      <form className="mt-3 flex gap-2" onSubmit={(event) => void addTypedFolder(event)}>
        <Input
          value={folderInput}
          onChange={(event) => setFolderInput(event.target.value)}
          placeholder="Enter folder path, e.g. ~/presentations"
          aria-label="Folder path"
          className="font-mono text-[12px] md:text-[12px]"
        />
        <Button type="submit" variant="secondary" disabled={folderInput.trim() === ""}>
          Add
        </Button>
      </form>
      {folderError && (
        <p role="alert" data-slot="folder-error" className="mt-2 text-xs break-all text-red-400">
          {folderError}
        </p>
      )}
    </SettingsCard>
  );
}

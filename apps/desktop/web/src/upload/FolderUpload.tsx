// The upload action of a folder view: an Upload button that opens a
// multi-file picker, and a drop zone around the folder's items. Both queue
// the files into the folder on show. They are offered only when uploads run
// on this page (a chunker is present) and the caller says the user may edit
// the folder.
import { useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { droppedFiles } from "./dropped";
import { useUploads } from "./UploadsContext";
import { FileButton } from "../ui/kit";

export interface UploadPlace {
  namespaceId: string;
  parentId: string;
}

// `picker`, when given, lets the screen open the file picker itself.
export function UploadButton({ place, picker: given }: { place: UploadPlace; picker?: RefObject<HTMLInputElement | null> }) {
  const { t } = useTranslation();
  const uploads = useUploads();
  const own = useRef<HTMLInputElement>(null);
  const picker = given ?? own;
  if (!uploads.supported) return null;
  return (
    <FileButton variant="primary" allowsMultiple inputRef={picker} onSelect={(files) => {
      // The same files may be chosen again later, also through the shortcut.
      if (picker.current) picker.current.value = "";
      if (files.length > 0) uploads.enqueue(files, place.namespaceId, place.parentId);
    }}>{t("files.upload")}</FileButton>
  );
}

// Without a place (a read-only view), the zone takes no drop.
export function DropZone({ place, children }: { place: UploadPlace | null; children: ReactNode }) {
  const uploads = useUploads();
  const [over, setOver] = useState(false);
  const target = uploads.supported ? place : null;
  return (
    <div
      className={`drop-zone${over ? " drop-over" : ""}`}
      data-testid="drop-zone"
      onDragOver={(e) => {
        // Only a drag that carries files, not text or links.
        if (!target || !e.dataTransfer.types.includes("Files")) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = "copy";
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        setOver(false);
        if (!target) return;
        e.preventDefault();
        const files = droppedFiles(e.dataTransfer.items);
        if (files.length > 0) uploads.enqueue(files, target.namespaceId, target.parentId);
      }}
    >
      {children}
    </div>
  );
}

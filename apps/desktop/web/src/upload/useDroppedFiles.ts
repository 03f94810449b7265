// Files handed to the program go to the current organization's default
// upload folder. The watcher runs while the frame of a signed-in user is up
// and an organization is current, so files handed over before sign-in are
// drained once it starts; a drain that fails to queue drops its batch.
import { useEffect, useRef } from "react";
import { watchDroppedFiles } from "../bridge/watchers";
import { useUploadActions } from "./UploadsContext";

export function useDroppedFiles(organizationId: string | undefined) {
  const uploads = useUploadActions();
  const latest = useRef({ organizationId, toDefaultFolder: uploads.toDefaultFolder });
  latest.current = { organizationId, toDefaultFolder: uploads.toDefaultFolder };
  const ready = Boolean(organizationId) && uploads.supported;
  useEffect(() => {
    if (!ready) return;
    return watchDroppedFiles((files) => {
      const { organizationId: org, toDefaultFolder } = latest.current;
      return org ? toDefaultFolder(org, files) : Promise.reject(new Error("no organization"));
    });
  }, [ready, uploads.queue]);
}

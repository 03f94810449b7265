// Images (profile picture, branding logo and favicon) go to an address the
// service hands out with a token of its own. That token, and never the
// session's access token, goes with the bytes: the address is the service's
// to choose, and the account's credential must not travel to it.
import type { Api } from "../api/client";
import { answerError, networkError, plainError } from "../api/errors";

export interface UploadAddress {
  uploadUrl: string;
  token: string;
}

export async function uploadToAddress(
  api: Api,
  askPath: string,
  params: Record<string, string>,
  bytes: Blob,
  doFetch: typeof fetch = (i, o) => fetch(i, o),
): Promise<void> {
  const answer = await api.check(api.POST<UploadAddress>(askPath, { params, body: { size: bytes.size, contentType: bytes.type || "application/octet-stream" } }));
  if (!answer || typeof answer.uploadUrl !== "string" || typeof answer.token !== "string") throw plainError(502, null);
  let response: Response;
  try {
    response = await doFetch(answer.uploadUrl, {
      method: "PUT",
      headers: { Authorization: `Bearer ${answer.token}`, "Content-Type": "application/octet-stream" },
      body: bytes,
    });
  } catch {
    throw networkError();
  }
  if (!response.ok) throw await answerError(response);
}

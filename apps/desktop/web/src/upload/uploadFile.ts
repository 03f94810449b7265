// One file uploaded by the page in the engine's block format: chunk it in
// the worker, declare its distinct blocks, send only those the service
// lacks (at most 4 at a time), then commit the revision. A gateway 409 or
// the commit's "retry_upload" plans again from scratch, at most 3 plans.
// Nothing is committed before every missing block is stored, so an abort
// never leaves a partial revision. Runs on the page's script thread.
import type { Api } from "../api/client";
import { DriveError, statusKey } from "../api/errors";
import type { BlockRef, Chunker } from "../core/chunker";
import { blockUrl, checkAborted, pool, putBlock, RetryUpload } from "./transfer";
import { uuid7 } from "./uuid7";

export interface UploadTarget {
  nodeId: string;
  baseRevisionId: string | null;
}

export type UploadPhase = "hashing" | "uploading" | "committing";

export interface UploadArgs {
  api: Api;
  chunker: Chunker;
  namespaceId: string;
  parentId: string;
  file: File;
  signal: AbortSignal;
  onProgress: (progress: { phase: UploadPhase; sent: number }) => void;
  target?: UploadTarget;
}

interface Plan {
  uploadSessionId: string;
  missing: string[];
  transferToken: string;
  gatewayUrl: string;
}

export interface CommittedNode {
  id: string;
  revision?: { id: string } | null;
  [member: string]: unknown;
}

const kPlans = 3;
const kCommits = 3;
const kInFlight = 4;

export async function uploadFile(args: UploadArgs): Promise<CommittedNode> {
  const { api, file, signal, onProgress, target, namespaceId } = args;
  onProgress({ phase: "hashing", sent: 0 });
  const chunked = await args.chunker.chunk(file);
  checkAborted(signal);

  const byHash = new Map<string, BlockRef>();
  for (const block of chunked.blocks) if (!byHash.has(block.hash)) byHash.set(block.hash, block);
  const declaration: Record<string, unknown> = {
    blocks: [...byHash.values()].map((b) => ({ hash: b.hash, size: b.size })),
    targetId: target ? target.nodeId : args.parentId,
  };
  if (!target) {
    declaration.name = file.name;
    declaration.size = chunked.size;
  }

  for (let plans = 1; ; plans++) {
    const plan = await api.check<Plan>(
      api.POST("/v1/namespaces/{namespaceId}/blocks/missing", { params: { namespaceId }, body: declaration, signal }),
    );
    const missing = plan.missing.map((h) => byHash.get(h)).filter((b): b is BlockRef => b !== undefined);
    let sent = chunked.size - missing.reduce((n, b) => n + b.size, 0);
    onProgress({ phase: "uploading", sent });
    try {
      await pool(missing, kInFlight, async (block) => {
        const url = blockUrl(plan.gatewayUrl, namespaceId, block.hash);
        await putBlock(url, plan.transferToken, file.slice(block.offset, block.offset + block.size), signal);
        sent += block.size;
        onProgress({ phase: "uploading", sent });
      });
      onProgress({ phase: "committing", sent: chunked.size });
      return await commit(args, plan, chunked.contentHash, chunked.size, chunked.blocks.map((b) => b.hash));
    } catch (e) {
      if (!(e instanceof RetryUpload)) throw e;
      if (plans === kPlans) throw new DriveError("errors.generic", 409);
    }
  }
}

function errorBody(error: unknown): Record<string, unknown> | null {
  return error !== null && typeof error === "object" && !Array.isArray(error) ? (error as Record<string, unknown>) : null;
}

async function commit(args: UploadArgs, plan: Plan, contentHash: string, size: number, blocks: string[]) {
  const { api, file, signal, target } = args;
  let nodeId = target ? target.nodeId : uuid7();
  let baseRevisionId = target ? target.baseRevisionId : null;
  for (let attempt = 1; attempt <= kCommits; attempt++) {
    checkAborted(signal);
    const { data, error, response } = await api.POST<CommittedNode>("/v1/namespaces/{namespaceId}/revisions", {
      params: { namespaceId: args.namespaceId },
      body: {
        revisionId: uuid7(),
        uploadSessionId: plan.uploadSessionId,
        nodeId,
        parentId: args.parentId,
        name: file.name,
        baseRevisionId,
        size,
        contentHash,
        mimeType: file.type || "application/octet-stream",
        blocks,
      },
      signal,
    });
    if (response.ok && error === undefined) return data as CommittedNode;
    if (response.status !== 409) throw new DriveError(statusKey(response.status), response.status);
    const body = errorBody(error);
    if (body?.code === "retry_upload") throw new RetryUpload();
    if (target) throw new DriveError("errors.generic", 409);
    const current = errorBody(body?.current);
    if (!current || current.kind !== "file" || typeof current.id !== "string") throw new DriveError("errors.nameTaken", 409);
    nodeId = current.id;
    const revision = errorBody(current.revision);
    baseRevisionId = typeof revision?.id === "string" ? revision.id : null;
  }
  throw new DriveError("errors.versionMismatch", 409);
}

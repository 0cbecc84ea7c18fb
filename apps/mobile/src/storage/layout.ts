// Where documents, their temporary files and quarantined copies live in the file tree.

export const ROOT_DOCUMENT_PATH = "local.json";
export const PARTITIONS_DIRECTORY = "partitions";
export const ROOT_DOCUMENT = "root";

export const DOCUMENT_NAME = /^[a-z][a-z0-9-]{0,63}$/;
const TEMP_FILE = /^\.([a-z][a-z0-9-]{0,63})\.json\.tmp-[0-9a-f]+$/;

export const partitionDirectory = (partitionId: string): string =>
  `${PARTITIONS_DIRECTORY}/${partitionId}`;

export const documentPath = (partitionId: string, name: string): string =>
  `${partitionDirectory(partitionId)}/${name}.json`;

export function directoryOf(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut < 0 ? "" : path.slice(0, cut);
}

export const joinPath = (directory: string, name: string): string =>
  directory === "" ? name : `${directory}/${name}`;

export function temporaryPathFor(path: string, hex: string): string {
  const cut = path.lastIndexOf("/");
  return joinPath(directoryOf(path), `.${path.slice(cut + 1)}.tmp-${hex}`);
}

// The document a temporary file belongs to ("local" for the root document), or null.
export function temporaryDocumentOf(fileName: string): string | null {
  return TEMP_FILE.exec(fileName)?.[1] ?? null;
}

export const STARTUP_DOCUMENTS = [
  "partition",
  "profile",
  "ftp-records",
  "catalog-pointer",
  "recording",
  "pending-deletions",
  "rides",
] as const;

export const KNOWN_DOCUMENTS = [
  ...STARTUP_DOCUMENTS,
  "account",
  "ride-sync",
  "generated-workouts",
  "voice-coach",
  "weekly-goal",
] as const;

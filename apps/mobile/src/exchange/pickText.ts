import { fail } from "./errors";

/** A file the rider picked through the native import. */
export interface PickedFile {
  readonly name: string;
  readonly size: number;
  bytes(): Uint8Array;
  text(): string;
}

/** The file port's open dialog, as `useAppPorts()` gives it. */
export interface FilePicker {
  pickFileAsync(): Promise<
    { readonly canceled: true } | { readonly canceled: false; readonly result: PickedFile }
  >;
}

/** The most bytes an imported file may have. */
export const MAX_IMPORT_BYTES = 5_000_000;

/** The picked file, null when the rider cancels; fails "Too large" over 5,000,000 bytes. */
export async function pickFile(picker: FilePicker): Promise<PickedFile | null> {
  const picked = await picker.pickFileAsync();
  if (picked.canceled) return null;
  if (picked.result.size > MAX_IMPORT_BYTES) fail("Too large");
  return picked.result;
}

/** The picked file's text decoded as UTF-8, null when the rider cancels; fails "Too large". */
export async function pickText(picker: FilePicker): Promise<string | null> {
  const file = await pickFile(picker);
  return file === null ? null : file.text();
}

// What the local document store needs from its host: the file-store port and a few sources.

export interface LocalFileSystem {
  ensureDirectory(path: string): Promise<unknown>;
  list(path: string): Promise<string[]>;
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  writeText(path: string, text: string): Promise<unknown>;
  appendText(path: string, text: string): Promise<unknown>;
  readBytes(path: string): Promise<Uint8Array>;
  writeBytes(path: string, bytes: Uint8Array): Promise<unknown>;
  fileUri(path: string): string;
  move(path: string, to: string): Promise<unknown>;
  moveIfAbsent(path: string, to: string): Promise<boolean>;
  remove(path: string): Promise<unknown>;
  availableBytes(): Promise<number>;
}

export interface RandomSource {
  randomBytes(n: number): Uint8Array;
}

export interface Clock {
  nowMs(): number;
}

export interface EnvelopeFields {
  readonly schemaVersion: number;
  readonly partitionId: string | null;
  readonly document: string;
  readonly revision: number;
  readonly writtenAt: string;
  readonly payload: unknown;
}

export type Migration = (envelope: DocumentEnvelope) => DocumentEnvelope | EnvelopeFields;

export interface DocumentEnvelope extends EnvelopeFields {
  readonly format: string;
  readonly payloadSha256: string;
}

export interface LocalStoreDependencies {
  readonly fileSystem: LocalFileSystem;
  readonly random: RandomSource;
  readonly clock: Clock;
  readonly sha256Text: (text: string) => string;
  readonly supportedSchemaVersion?: number;
  readonly migrations?: ReadonlyMap<number, Migration>;
}

import type { RideContent } from "@corvanta/domain";
import type { FilePicker } from "../../exchange/pickText";
import type { QuickPreview, QuickSource } from "../../program/options";

/** A workout's detail as the studio reads it. */
export interface StudioDetail {
  readonly content: RideContent;
}

/** The catalog as the studio sheets read it. */
export interface StudioSource extends QuickSource<QuickPreview> {
  getVersion(versionId: string): StudioDetail | null;
  readLocal(versionId: string): Promise<StudioDetail | null>;
}

/** A file that is written, handed to the native save and deleted. */
export interface CalendarFileHandle {
  readonly uri: string;
  create(): void;
  write(text: string): void;
  delete(): void;
}

/** What the studio asks of the host: files, sharing, links, the clock and random ids. */
export interface StudioPorts {
  readonly files: {
    readonly File: FilePicker & { new (directory: unknown, name: string): CalendarFileHandle };
    readonly Paths: { readonly cache: unknown };
    shareAsync(uri: string): Promise<unknown>;
  };
  readonly Share: { share(content: { readonly message?: string }): Promise<unknown> };
  readonly Linking: { openURL(url: string): Promise<unknown> };
  now(): number;
  randomUUID(): string;
}

/** The workout's detail without the network, or null. */
export async function localDetail(
  source: StudioSource,
  versionId: string,
): Promise<StudioDetail | null> {
  try {
    return source.getVersion(versionId) ?? (await source.readLocal(versionId));
  } catch {
    return null;
  }
}

/** The preflight route of a workout, with the start of an invitation ride. */
export function preflightPath(versionId: string, groupStart?: number): string {
  return groupStart === undefined
    ? `/preflight/${versionId}`
    : `/preflight/${versionId}?groupStart=${groupStart}`;
}

/** The history route of a ride opened from the studio, with an effort window in seconds. */
export function ridePath(rideId: string, effort?: number): string {
  return effort === undefined
    ? `/history/${rideId}?from=history`
    : `/history/${rideId}?from=history&effort=${effort}`;
}

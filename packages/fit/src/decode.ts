import { Decoder, Stream, type Mesg } from "@garmin/fitsdk";
import { MESG, profileNameOf, type MesgName, type ProfileName } from "./profile";

export interface DecodedMessage {
  readonly mesg: MesgName | null;
  readonly mesgNum: number;
  /** Fields under their profile names; `unknown` lists keys the profile does not name. */
  readonly fields: Partial<Record<ProfileName, unknown>>;
  readonly unknown: readonly string[];
}

export interface DecodedFile {
  readonly messages: readonly DecodedMessage[];
  readonly errorCount: number;
}

const MESG_BY_NUMBER: ReadonlyMap<number, MesgName> = new Map(
  (Object.entries(MESG) as [MesgName, number][]).map(([name, number]) => [number, name]),
);

function decoderOf(bytes: Uint8Array): Decoder {
  return new Decoder(Stream.fromByteArray(bytes));
}

export function passesIntegrity(bytes: Uint8Array): boolean {
  return decoderOf(bytes).checkIntegrity();
}

/** Decodes every message in file order with heart-rate merging off. */
export function decodeMessages(bytes: Uint8Array, includeUnknownData: boolean): DecodedFile {
  const messages: DecodedMessage[] = [];
  const { errors } = decoderOf(bytes).read({
    includeUnknownData,
    mergeHeartRates: false,
    mesgListener: (mesgNum: number, mesg: Mesg) => {
      const message = mesg as unknown as Record<string, unknown>;
      const fields: Partial<Record<ProfileName, unknown>> = {};
      const unknown: string[] = [];
      for (const [key, value] of Object.entries(message)) {
        const name = profileNameOf(key);
        if (name === undefined) unknown.push(key);
        else fields[name] = value;
      }
      messages.push({ mesg: MESG_BY_NUMBER.get(mesgNum) ?? null, mesgNum, fields, unknown });
    },
  });
  return { messages, errorCount: errors.length };
}

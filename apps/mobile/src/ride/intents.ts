import {
  ENGINE_END_CHOICES,
  integer,
  isPlainRecord,
  literalUnion,
  nonNegativeInteger,
  nullableOf,
  number,
  objectOf,
  type EngineEndChoice,
  type EngineEvent,
  type Validator,
} from "@corvanta/domain";

type Bare<K extends string> = { readonly kind: K };

/** What the rider asks of a ride: the engine's rider events without a time, plus a seek preview. */
export type RideIntent =
  | Bare<
      | "start"
      | "manualPause"
      | "requestResume"
      | "requestErgOff"
      | "requestErgOn"
      | "skipInterval"
      | "rewindInterval"
      | "requestEnd"
      | "discard"
    >
  | (Bare<"confirmResume" | "confirmErgOn"> & { readonly expectedTargetWatts: number })
  | (Bare<"adjustIntensity"> & { readonly deltaPercent: number })
  | (Bare<"seekTo"> & { readonly tick: number })
  | (Bare<"previewSeek"> & { readonly tick: number | null })
  | (Bare<"endChoice"> & { readonly choice: EngineEndChoice });

export type RideIntentKind = RideIntent["kind"];

const kindOf = <K extends string>(kind: K) => literalUnion([kind] as const, "format");
const bare = <K extends string>(kind: K) => objectOf({ kind: kindOf(kind) });
const confirming = <K extends string>(kind: K) =>
  objectOf({ kind: kindOf(kind), expectedTargetWatts: number });

const PARSERS = {
  start: bare("start"),
  manualPause: bare("manualPause"),
  requestResume: bare("requestResume"),
  requestErgOff: bare("requestErgOff"),
  requestErgOn: bare("requestErgOn"),
  skipInterval: bare("skipInterval"),
  rewindInterval: bare("rewindInterval"),
  requestEnd: bare("requestEnd"),
  discard: bare("discard"),
  confirmResume: confirming("confirmResume"),
  confirmErgOn: confirming("confirmErgOn"),
  adjustIntensity: objectOf({ kind: kindOf("adjustIntensity"), deltaPercent: integer }),
  seekTo: objectOf({ kind: kindOf("seekTo"), tick: nonNegativeInteger }),
  previewSeek: objectOf({ kind: kindOf("previewSeek"), tick: nullableOf(nonNegativeInteger) }),
  endChoice: objectOf({ kind: kindOf("endChoice"), choice: literalUnion(ENGINE_END_CHOICES, "format") }),
} satisfies { [K in RideIntentKind]: Validator<{ readonly kind: K }> };

/** The intent a value describes, or null for anything malformed. */
export function parseRideIntent(value: unknown): RideIntent | null {
  if (!isPlainRecord(value) || typeof value.kind !== "string" || !Object.hasOwn(PARSERS, value.kind))
    return null;
  const parsed = PARSERS[value.kind as RideIntentKind](value, "$");
  return parsed.ok ? (parsed.value as RideIntent) : null;
}

/** The engine event of an intent at a time; null for the seek preview and "start", which are none. */
export function engineEventOf(intent: RideIntent, monotonicMs: number): EngineEvent | null {
  switch (intent.kind) {
    case "previewSeek":
    case "start":
      return null;
    case "confirmResume":
    case "confirmErgOn":
      return { kind: intent.kind, monotonicMs };
    case "adjustIntensity":
      return { kind: intent.kind, deltaPercent: intent.deltaPercent, monotonicMs };
    case "seekTo":
      return { kind: intent.kind, tick: intent.tick, monotonicMs };
    case "endChoice":
      return { kind: intent.kind, choice: intent.choice, monotonicMs };
    default:
      return { kind: intent.kind, monotonicMs };
  }
}

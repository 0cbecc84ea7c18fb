export interface SampleValues {
  readonly power: number | undefined;
  readonly cadence: number | undefined;
  readonly heartRate: number | undefined;
}

export interface Aggregate {
  readonly avg: number;
  readonly max: number;
}

export interface SessionAggregates {
  readonly power: Aggregate | null;
  readonly cadence: Aggregate | null;
  readonly heartRate: Aggregate | null;
}

function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

function aggregate(values: readonly number[]): Aggregate | null {
  if (values.length === 0) return null;
  let sum = 0;
  let max = -Infinity;
  for (const value of values) {
    sum += value;
    if (value > max) max = value;
  }
  return { avg: roundHalfUp(sum / values.length), max };
}

/**
 * Session aggregates: power counts a sample without power as 0 once any sample has power;
 * cadence and heart rate average only the samples that carry them.
 */
export function aggregatesOf(samples: readonly SampleValues[]): SessionAggregates {
  const anyPower = samples.some((sample) => sample.power !== undefined);
  const pick = (key: "cadence" | "heartRate"): number[] =>
    samples.flatMap((sample) => (sample[key] === undefined ? [] : [sample[key]]));
  return {
    power: anyPower ? aggregate(samples.map((sample) => sample.power ?? 0)) : null,
    cadence: aggregate(pick("cadence")),
    heartRate: aggregate(pick("heartRate")),
  };
}

import { ftpZoneIndex, immutableZoneSeconds, type ZoneSeconds } from "../workout/zones";

export interface ActiveSecondValues {
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
}

export interface RideMetricsSnapshot {
  readonly activeSeconds: number;
  readonly averagePowerWatts: number | null;
  readonly normalizedPowerWatts: number | null;
  readonly maxPowerWatts: number | null;
  readonly kilojoules: number;
  readonly averageCadenceRpm: number | null;
  readonly maxCadenceRpm: number | null;
  readonly averageHeartRateBpm: number | null;
  readonly maxHeartRateBpm: number | null;
  completionRatio(plannedSeconds: number): number;
  intensityFactor(ftpWatts: number): number | null;
  tss(ftpWatts: number): number | null;
  timeInZoneSeconds(ftpWatts: number): ZoneSeconds | null;
  bestRollingAverageWatts(windowSeconds: number): number | null;
  bestRollingAverageWattsWithin(
    windowSeconds: number,
    fromSecond: number,
    toSecond: number,
  ): number | null;
}

export interface RideMetricsAccumulator {
  addActiveSecond(values: ActiveSecondValues): void;
  snapshot(): RideMetricsSnapshot;
}

const NP_WINDOW = 30;

interface Tally {
  sum: number;
  count: number;
  max: number | null;
}

const tally = (): Tally => ({ sum: 0, count: 0, max: null });
const addTo = (t: Tally, value: number | undefined): void => {
  if (value === undefined) return;
  t.sum += value;
  t.count += 1;
  t.max = t.max === null ? value : Math.max(t.max, value);
};

export function createRideMetricsAccumulator(): RideMetricsAccumulator {
  let seconds = 0;
  let hasPower = false;
  let powerSum = 0;
  let kilojoules = 0;
  let maxPower: number | null = null;
  const powers: number[] = [];
  const prefix: number[] = [0];
  let fourthSum = 0;
  let windows = 0;
  const cadence = tally();
  const heartRate = tally();

  return {
    addActiveSecond(values) {
      const p = values.powerWatts ?? 0;
      if (values.powerWatts !== undefined) hasPower = true;
      seconds += 1;
      powerSum += p;
      kilojoules += p / 1000;
      maxPower = maxPower === null ? p : Math.max(maxPower, p);
      powers.push(p);
      prefix.push(prefix[prefix.length - 1]! + p);
      if (powers.length >= NP_WINDOW) {
        const windowSum = prefix[powers.length]! - prefix[powers.length - NP_WINDOW]!;
        fourthSum += (windowSum / NP_WINDOW) ** 4;
        windows += 1;
      }
      addTo(cadence, values.cadenceRpm);
      addTo(heartRate, values.heartRateBpm);
    },

    snapshot() {
      const n = seconds;
      const np = windows > 0 && hasPower ? Math.sqrt(Math.sqrt(fourthSum / windows)) : null;
      const intensityFactor = (ftp: number) => (np === null || ftp <= 0 ? null : np / ftp);
      const within = (w: number, from: number, to: number): number | null => {
        if (
          ![w, from, to].every(Number.isInteger) ||
          w <= 0 ||
          from < 0 ||
          to > n ||
          from > to ||
          to - from < w
        ) {
          return null;
        }
        let best = -Infinity;
        for (let end = from + w; end <= to; end++)
          best = Math.max(best, prefix[end]! - prefix[end - w]!);
        return best / w;
      };
      return Object.freeze({
        activeSeconds: n,
        averagePowerWatts: n > 0 && hasPower ? powerSum / n : null,
        normalizedPowerWatts: np,
        maxPowerWatts: hasPower ? maxPower : null,
        kilojoules,
        averageCadenceRpm: cadence.count > 0 ? cadence.sum / cadence.count : null,
        maxCadenceRpm: cadence.max,
        averageHeartRateBpm: heartRate.count > 0 ? heartRate.sum / heartRate.count : null,
        maxHeartRateBpm: heartRate.max,
        completionRatio: (planned: number) => (planned === 0 ? 0 : Math.min(1, n / planned)),
        intensityFactor,
        tss: (ftp: number) => {
          const factor = intensityFactor(ftp);
          return np === null || factor === null ? null : ((n * np * factor) / (3600 * ftp)) * 100;
        },
        timeInZoneSeconds: (ftp: number) => {
          if (!(ftp > 0)) return null;
          const counts = [0, 0, 0, 0, 0, 0, 0];
          for (let i = 0; i < n; i++) counts[ftpZoneIndex((powers[i]! / ftp) * 100)]! += 1;
          return immutableZoneSeconds(counts);
        },
        bestRollingAverageWatts: (w: number) => within(w, 0, n),
        bestRollingAverageWattsWithin: within,
      });
    },
  };
}

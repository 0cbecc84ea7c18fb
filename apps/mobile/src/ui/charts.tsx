import { ftpZoneIndex } from "@corvanta/domain";
import { StyleSheet, View } from "react-native-web";
import { formatDuration } from "../theme/format";
import { useTheme } from "../theme/scope";
import { ZONE_PALETTE, zoneColor } from "../theme/tokens";
import { ThemedText } from "./text";

export type ProfileBarsProps = {
  percents: readonly number[];
  height?: number;
  ftpLine?: string;
  label?: string;
};

/** Target percents as bars coloured by zone, on a scale of at least 150 %. */
export function ProfileBars({ percents, height = 72, ftpLine, label }: ProfileBarsProps) {
  const palette = useTheme();
  const scale = Math.max(150, 1.05 * Math.max(0, ...percents));
  return (
    <View role="img" aria-label={label} style={[styles.bars, { height }]}>
      {percents.map((percent, at) => (
        <View
          key={at}
          style={{
            flex: 1,
            height: Math.max(3, (percent / scale) * height),
            backgroundColor: zoneColor(ftpZoneIndex(percent) + 1, ZONE_PALETTE),
            borderTopLeftRadius: 2,
            borderTopRightRadius: 2,
          }}
        />
      ))}
      {ftpLine !== undefined ? (
        <View
          pointerEvents="none"
          style={[
            styles.ftpLine,
            { bottom: (100 / scale) * height, borderColor: palette.textSecondary },
          ]}
        >
          <ThemedText variant="small" themeColor="textSecondary" style={styles.ftpLabel}>
            {ftpLine}
          </ThemedText>
        </View>
      ) : null}
    </View>
  );
}

export function ZoneDot({ zone }: { zone: number }) {
  return (
    <View aria-hidden style={[styles.dot, { backgroundColor: zoneColor(zone, ZONE_PALETTE) }]} />
  );
}

export type ProfileBar = { value: number; color?: string };

const PROFILE_HEIGHT = 100;
const GUIDES = [25, 50, 75];

/** A 100 px bar profile with guide lines; bars sit flush once there are more than 60. */
export function Profile({
  bars,
  selected,
  label,
}: {
  bars: readonly ProfileBar[];
  selected?: number;
  label?: string;
}) {
  const palette = useTheme();
  const largest = Math.max(0, ...bars.map((bar) => bar.value));
  const gap = bars.length > 60 ? 0 : 2;
  return (
    <View role="img" aria-label={label} style={[styles.profile, { gap }]}>
      {GUIDES.map((bottom) => (
        <View
          key={bottom}
          pointerEvents="none"
          style={[styles.guide, { bottom, backgroundColor: palette.border }]}
        />
      ))}
      {bars.map((bar, at) => {
        const share = largest > 0 ? bar.value / largest : 0;
        const barHeight = bar.value === 0 ? 0 : Math.max(2, share * 90);
        return (
          <View key={at} style={styles.profileSlot}>
            <View
              style={{
                height: barHeight,
                backgroundColor: bar.color ?? palette.brand,
                opacity: bar.color ? 1 : 0.2 + 0.8 * share,
              }}
            />
            {selected === at ? (
              <View style={[styles.underline, { backgroundColor: palette.brand }]} />
            ) : null}
          </View>
        );
      })}
    </View>
  );
}

/** The share of a total, clamped to 0..1; a total that is not positive gives 0. */
export function meterShare(value: number, total: number): number {
  if (!(total > 0) || !Number.isFinite(value)) return 0;
  return Math.min(1, Math.max(0, value / total));
}

export function Meter({ value, total, label }: { value: number; total: number; label?: string }) {
  const palette = useTheme();
  const share = meterShare(value, total);
  return (
    <View
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(share * 100)}
      style={[styles.track, { backgroundColor: palette.brandSoft }]}
    >
      <View style={{ width: `${share * 100}%`, height: "100%", backgroundColor: palette.brand }} />
    </View>
  );
}

/** Minutes and two-digit seconds, as the compact screens write durations. */
export const clock = formatDuration;

const styles = StyleSheet.create({
  bars: { flexDirection: "row", alignItems: "flex-end", gap: 1, position: "relative" },
  ftpLine: { position: "absolute", left: 0, right: 0, borderTopWidth: 1, borderStyle: "dashed" },
  ftpLabel: { position: "absolute", right: 0, bottom: 0, fontSize: 10, lineHeight: 12 },
  dot: { width: 8, height: 8, borderRadius: 4 },
  profile: {
    height: PROFILE_HEIGHT,
    flexDirection: "row",
    alignItems: "flex-end",
    position: "relative",
  },
  guide: { position: "absolute", left: 0, right: 0, height: 1 },
  profileSlot: { flex: 1, justifyContent: "flex-end", paddingBottom: 5 },
  underline: { position: "absolute", left: 0, right: 0, bottom: 0, height: 5, borderRadius: 2 },
  track: { height: 8, borderRadius: 4, overflow: "hidden" },
});

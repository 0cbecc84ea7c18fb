import { useState } from "react";
import { StyleSheet, View, useWindowDimensions, type LayoutEvent } from "react-native-web";
import { FontFamily } from "../theme/tokens";
import { ThemedText } from "./text";

export type Stat = { label: string; value: string; spokenValue?: string };

const STACK_BELOW_WIDTH = 306;

/** Figures in two columns; a narrow grid stacks them, label and value on one line. */
export function StatGrid({ stats }: { stats: readonly Stat[] }) {
  const { fontScale } = useWindowDimensions();
  const [width, setWidth] = useState<number | null>(null);
  if (stats.length === 0) return null;
  const stacked = width !== null && width < STACK_BELOW_WIDTH * fontScale;
  const onLayout = (event: LayoutEvent) => setWidth(event.nativeEvent.layout.width);
  return (
    <View onLayout={onLayout} style={styles.grid} testID="stat-grid">
      {stats.map((stat) => (
        <View
          key={stat.label}
          role="group"
          aria-label={`${stat.label}: ${stat.spokenValue ?? stat.value}`}
          style={stacked ? styles.stackedCell : styles.cell}
        >
          <ThemedText aria-hidden variant="small" themeColor="textSecondary">
            {stat.label}
          </ThemedText>
          <ThemedText aria-hidden style={styles.value}>
            {stat.value}
          </ThemedText>
        </View>
      ))}
    </View>
  );
}

const styles = StyleSheet.create({
  grid: { flexDirection: "row", flexWrap: "wrap", rowGap: 12 },
  cell: { width: "50%", paddingRight: 8, gap: 2 },
  stackedCell: {
    width: "100%",
    flexDirection: "row",
    justifyContent: "space-between",
    alignItems: "baseline",
    gap: 8,
  },
  value: {
    fontFamily: FontFamily.bold,
    fontSize: 19,
    lineHeight: 25,
    fontVariant: ["tabular-nums"],
  },
});

import { useState, type ReactNode } from "react";
import { StyleSheet, View, type LayoutEvent } from "react-native-web";
import { useTheme } from "../theme/scope";
import { MaxContentWidth } from "../theme/tokens";

/** The desktop has no bottom safe area. */
const BOTTOM_SAFE_AREA = 0;
const BAR_BOTTOM_PADDING = BOTTOM_SAFE_AREA + 16;
const CONTENT_GAP = 24;
const UNMEASURED_BAR = 56 + 8 + BAR_BOTTOM_PADDING;

/** [bottom inset for the content above the bar, setter for the bar's measured height]. */
export function usePinnedActionsInset(): [number, (barHeight: number) => void] {
  const [barHeight, setBarHeight] = useState<number | null>(null);
  return [(barHeight ?? UNMEASURED_BAR) + CONTENT_GAP, setBarHeight];
}

export type PinnedActionsProps = {
  children?: ReactNode;
  notice?: ReactNode;
  onHeight?: (height: number) => void;
};

/** An action bar pinned to the bottom of the screen, at most 60 % of its height. */
export function PinnedActions({ children, notice, onHeight }: PinnedActionsProps) {
  const palette = useTheme();
  const onLayout = (event: LayoutEvent) => onHeight?.(event.nativeEvent.layout.height);
  return (
    <View
      onLayout={onLayout}
      style={[styles.bar, { backgroundColor: palette.background, borderTopColor: palette.border }]}
    >
      <View style={styles.content}>
        {notice}
        <View style={styles.row}>{children}</View>
      </View>
    </View>
  );
}

/** One flexible slot of the pinned bar's action row. */
export function PinnedAction({ children }: { children?: ReactNode }) {
  return <View style={styles.action}>{children}</View>;
}

const styles = StyleSheet.create({
  bar: {
    position: "absolute",
    left: 0,
    right: 0,
    bottom: 0,
    maxHeight: "60%",
    paddingTop: 12,
    paddingHorizontal: 16,
    paddingBottom: BAR_BOTTOM_PADDING,
    borderTopWidth: 1,
  },
  content: { width: "100%", maxWidth: MaxContentWidth, alignSelf: "center", gap: 8 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  action: { flexGrow: 1, flexBasis: 0, minWidth: 160 },
});

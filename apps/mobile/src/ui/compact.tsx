import { Pressable, StyleSheet, View } from "react-native-web";
import { useTheme } from "../theme/scope";
import { Radius } from "../theme/tokens";
import { Choice } from "./buttons";
import { AppIcon, type IconName } from "./icons";
import { ThemedText } from "./text";

export type ListItemProps = {
  icon: IconName;
  title: string;
  detail?: string;
  onPress?: () => void;
  disabled?: boolean;
};

export function ListItem({ icon, title, detail, onPress, disabled = false }: ListItemProps) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-label={detail ? `${title}, ${detail}` : title}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={[styles.item, disabled && { opacity: 0.64 }]}
    >
      <View style={[styles.tile, { backgroundColor: palette.brandSoft }]}>
        <AppIcon name={icon} color={palette.brand} />
      </View>
      <View style={styles.texts}>
        <ThemedText variant="smallBold">{title}</ThemedText>
        {detail ? (
          <ThemedText variant="small" themeColor="textSecondary">
            {detail}
          </ThemedText>
        ) : null}
      </View>
      <AppIcon name="forward" color={palette.textSecondary} />
    </Pressable>
  );
}

export type SegmentOption<Value extends string> = { value: Value; label: string };

/** A segmented choice of one value. */
export function Segments<Value extends string>({
  options,
  value,
  onChange,
  label,
}: {
  options: readonly SegmentOption<Value>[];
  value: Value;
  onChange: (value: Value) => void;
  label?: string;
}) {
  const palette = useTheme();
  return (
    <View
      role="group"
      aria-label={label}
      style={[styles.track, { backgroundColor: palette.brandSoft }]}
    >
      {options.map((option) => (
        <View key={option.value} style={styles.segment}>
          <Choice
            kind="segment"
            label={option.label}
            selected={option.value === value}
            onPress={() => onChange(option.value)}
            compact
          />
        </View>
      ))}
    </View>
  );
}

const styles = StyleSheet.create({
  item: { minHeight: 56, flexDirection: "row", alignItems: "center", gap: 12, paddingVertical: 8 },
  tile: {
    width: 40,
    height: 40,
    borderRadius: Radius.tile,
    alignItems: "center",
    justifyContent: "center",
  },
  texts: { flex: 1, gap: 2 },
  track: { flexDirection: "row", borderRadius: Radius.tile, padding: 3, gap: 3 },
  segment: { flex: 1 },
});

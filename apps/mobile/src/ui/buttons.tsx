import type { ReactNode } from "react";
import { Pressable, StyleSheet, View, type StyleProp } from "react-native-web";
import { useTheme } from "../theme/scope";
import { Fills, PressFeedback, Radius, Shadows } from "../theme/tokens";
import { AppIcon, type IconName } from "./icons";
import { ThemedText } from "./text";

const pressed = (state: { pressed: boolean }) =>
  state.pressed ? { transform: [{ scale: PressFeedback.pressedScale }] } : null;

export type ActionButtonProps = {
  label: string;
  onPress?: () => void;
  tone?: "primary" | "secondary" | "danger";
  density?: "regular" | "compact";
  stretch?: boolean;
  disabled?: boolean;
  accessibilityLabel?: string;
  testID?: string;
};

export function ActionButton({
  label,
  onPress,
  tone = "primary",
  density = "regular",
  stretch = false,
  disabled = false,
  accessibilityLabel,
  testID,
}: ActionButtonProps) {
  const palette = useTheme();
  const primary = tone === "primary";
  const outline = tone === "danger" ? palette.danger : palette.brand;
  const toneStyle: StyleProp = primary
    ? disabled
      ? { backgroundColor: palette.border }
      : { ...Fills.accent, boxShadow: Shadows.accent }
    : { borderWidth: 1.5, borderColor: outline, opacity: disabled ? 0.64 : 1 };
  const color = primary ? (disabled ? palette.textSecondary : palette.onAccent) : outline;
  return (
    <Pressable
      role="button"
      aria-label={accessibilityLabel ?? label}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      testID={testID}
      hitSlop={density === "compact" ? 4 : undefined}
      style={(state) => [
        styles.button,
        density === "compact" ? styles.compact : styles.regular,
        stretch && styles.stretch,
        toneStyle,
        !disabled && pressed(state),
      ]}
    >
      <ThemedText variant="smallBold" style={{ color, textAlign: "center" }}>
        {label}
      </ThemedText>
    </Pressable>
  );
}

export type ChipProps = {
  label: string;
  selected?: boolean;
  onPress?: () => void;
  accessory?: ReactNode;
  disabled?: boolean;
};

export function Chip({ label, selected = false, onPress, accessory, disabled = false }: ChipProps) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-pressed={selected}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={styles.chipTarget}
    >
      {(state) => (
        <View
          style={[
            styles.chip,
            selected
              ? { backgroundColor: palette.brand, borderColor: palette.brand }
              : { backgroundColor: palette.backgroundElement, borderColor: palette.border },
            pressed(state),
          ]}
        >
          {accessory}
          <ThemedText
            variant="smallBold"
            style={{ color: selected ? palette.onBrand : palette.text }}
          >
            {label}
          </ThemedText>
        </View>
      )}
    </Pressable>
  );
}

export type IconButtonProps = {
  icon: IconName;
  label: string;
  onPress?: () => void;
  disabled?: boolean;
};

export function IconButton({ icon, label, onPress, disabled = false }: IconButtonProps) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={(state) => [
        styles.iconButton,
        { backgroundColor: palette.brandSoft, opacity: disabled ? 0.64 : 1 },
        !disabled && pressed(state),
      ]}
    >
      <AppIcon name={icon} color={palette.brand} />
    </Pressable>
  );
}

export type ChoiceKind = "default" | "primary" | "danger" | "segment" | "rating";

export type ChoiceProps = {
  label: string;
  onPress?: () => void;
  kind?: ChoiceKind;
  selected?: boolean;
  icon?: IconName;
  half?: boolean;
  compact?: boolean;
  disabled?: boolean;
};

export function Choice({
  label,
  onPress,
  kind = "default",
  selected = false,
  icon,
  half = false,
  compact = false,
  disabled = false,
}: ChoiceProps) {
  const palette = useTheme();
  const fill = selected
    ? { backgroundColor: palette.brand, borderColor: palette.brand }
    : kind === "primary"
      ? { ...Fills.accent, borderColor: "transparent", borderRadius: Radius.pill, minHeight: 50 }
      : kind === "segment"
        ? { backgroundColor: "transparent", borderColor: "transparent" }
        : { backgroundColor: palette.backgroundElement, borderColor: palette.border };
  const color = disabled
    ? palette.textSecondary
    : selected
      ? palette.onBrand
      : kind === "primary"
        ? palette.onAccent
        : kind === "danger"
          ? palette.danger
          : palette.text;
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-pressed={kind === "segment" || kind === "rating" ? selected : undefined}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={(state) => [
        styles.choice,
        compact && styles.choiceCompact,
        half && styles.half,
        fill,
        !disabled && pressed(state),
      ]}
    >
      {icon ? <AppIcon name={icon} size={18} color={color} /> : null}
      <ThemedText variant="smallBold" style={{ color }}>
        {label}
      </ThemedText>
    </Pressable>
  );
}

const styles = StyleSheet.create({
  button: {
    borderRadius: Radius.pill,
    paddingHorizontal: 24,
    alignItems: "center",
    justifyContent: "center",
    alignSelf: "flex-start",
  },
  regular: { minHeight: 48, paddingVertical: 8 },
  compact: { minHeight: 40, paddingVertical: 4 },
  stretch: { alignSelf: "stretch", minHeight: 56 },
  chipTarget: { minHeight: 48, justifyContent: "center" },
  chip: {
    minHeight: 38,
    borderRadius: Radius.pill,
    borderWidth: 1,
    paddingHorizontal: 14,
    flexDirection: "row",
    alignItems: "center",
    gap: 6,
  },
  iconButton: {
    width: 48,
    height: 48,
    borderRadius: Radius.pill,
    alignItems: "center",
    justifyContent: "center",
  },
  choice: {
    minHeight: 44,
    borderRadius: Radius.tile,
    borderWidth: 1,
    paddingHorizontal: 14,
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "center",
    gap: 6,
  },
  choiceCompact: { minHeight: 36, paddingHorizontal: 10 },
  half: { flexBasis: "48%", flexGrow: 1 },
});

import { useState } from "react";
import {
  StyleSheet,
  TextInput,
  View,
  useWindowDimensions,
  type TextInputProps,
} from "react-native-web";
import { useTheme } from "../theme/scope";
import { FontFamily, Radius } from "../theme/tokens";
import { ThemedText } from "./text";

export type TextFieldProps = Omit<TextInputProps, "style"> & { label: string };

/** A single-line input; the label is its accessible name. */
export function TextField({ label, onFocus, onBlur, editable = true, ...rest }: TextFieldProps) {
  const palette = useTheme();
  const [focused, setFocused] = useState(false);
  return (
    <TextInput
      {...rest}
      editable={editable}
      aria-label={label}
      aria-disabled={!editable}
      placeholderTextColor={palette.textSecondary}
      onFocus={() => {
        setFocused(true);
        onFocus?.();
      }}
      onBlur={() => {
        setFocused(false);
        onBlur?.();
      }}
      style={[
        styles.input,
        {
          color: palette.text,
          backgroundColor: focused ? palette.backgroundElement : palette.background,
          borderColor: focused ? palette.brand : palette.border,
        },
      ]}
    />
  );
}

export type FieldProps = TextFieldProps & { inline?: boolean };

/** A labelled input; an inline field with too little room puts its label beside a narrow input. */
export function Field({ label, inline = false, multiline = false, ...rest }: FieldProps) {
  const palette = useTheme();
  const { width, fontScale } = useWindowDimensions();
  const beside = inline && (width - 80) / 3 < 92 * fontScale;
  return (
    <View style={beside ? styles.beside : styles.stacked}>
      <ThemedText
        variant="smallBold"
        themeColor="textSecondary"
        style={beside ? { flex: 1 } : null}
      >
        {label}
      </ThemedText>
      <TextInput
        {...rest}
        multiline={multiline}
        aria-label={label}
        placeholderTextColor={palette.textSecondary}
        style={[
          styles.field,
          multiline && styles.multiline,
          beside && styles.narrow,
          {
            color: palette.text,
            backgroundColor: palette.backgroundElement,
            borderColor: palette.border,
          },
        ]}
      />
    </View>
  );
}

const styles = StyleSheet.create({
  input: {
    minHeight: 48,
    borderRadius: 14,
    borderWidth: 1,
    paddingHorizontal: 14,
    fontFamily: FontFamily.regular,
    fontSize: 18,
  },
  stacked: { gap: 6 },
  beside: { flexDirection: "row", alignItems: "center", gap: 8 },
  field: {
    minHeight: 48,
    borderRadius: Radius.tile,
    borderWidth: 1,
    paddingHorizontal: 12,
    fontFamily: FontFamily.regular,
    fontSize: 16,
  },
  multiline: { minHeight: 96, paddingVertical: 10 },
  narrow: { width: "42%" },
});

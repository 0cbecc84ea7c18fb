import { Text, View, type StyleProp, type TextProps, type ViewProps } from "react-native-web";
import { useTheme } from "../theme/scope";
import { TypeScale, type PaletteKey, type TextVariant } from "../theme/tokens";

export type ThemedTextProps = TextProps & { variant?: TextVariant; themeColor?: PaletteKey };

export function ThemedText({
  variant = "default",
  themeColor = "text",
  style,
  ...rest
}: ThemedTextProps) {
  const palette = useTheme();
  const color = variant === "linkPrimary" ? palette.brand : palette[themeColor];
  return <Text {...rest} style={[TypeScale[variant], { color }, style]} />;
}

export type ThemedViewProps = ViewProps & { backgroundKey?: PaletteKey };

export function ThemedView({ backgroundKey = "background", style, ...rest }: ThemedViewProps) {
  const palette = useTheme();
  const background: StyleProp = { backgroundColor: palette[backgroundKey] };
  return <View {...rest} style={[background, style]} />;
}

// Types for the react-native-web primitives this application uses.
declare module "react-native-web" {
  import type { ComponentType, ReactNode, Ref } from "react";

  export type StyleObject = { readonly [property: string]: unknown };
  export type StyleProp = StyleObject | false | null | undefined | readonly StyleProp[];

  export type LayoutEvent = {
    nativeEvent: { layout: { x: number; y: number; width: number; height: number } };
  };

  type AriaProps = { [attribute: `aria-${string}`]: string | number | boolean | undefined };

  export type ViewProps = AriaProps & {
    children?: ReactNode;
    style?: StyleProp;
    role?: string;
    testID?: string;
    id?: string;
    nativeID?: string;
    pointerEvents?: "auto" | "none" | "box-none" | "box-only";
    onLayout?: (event: LayoutEvent) => void;
    dataSet?: Record<string, string>;
  };

  export type TextProps = ViewProps & {
    numberOfLines?: number;
    selectable?: boolean;
    lang?: string;
  };

  export type PressState = { pressed: boolean; hovered?: boolean; focused?: boolean };

  export type PressableProps = Omit<ViewProps, "style" | "children"> & {
    children?: ReactNode | ((state: PressState) => ReactNode);
    style?: StyleProp | ((state: PressState) => StyleProp);
    disabled?: boolean;
    onPress?: () => void;
    hitSlop?: number;
  };

  /** What a text input's ref offers. */
  export type TextInputHandle = { focus(): void; blur(): void };

  /** What a scroll view's ref offers. */
  export type ScrollViewHandle = { scrollTo(options: { x?: number; y?: number; animated?: boolean }): void };

  export type TextInputProps = ViewProps & {
    ref?: Ref<TextInputHandle>;
    value?: string;
    defaultValue?: string;
    placeholder?: string;
    placeholderTextColor?: string;
    multiline?: boolean;
    editable?: boolean;
    secureTextEntry?: boolean;
    inputMode?: string;
    autoComplete?: string;
    autoCapitalize?: "none" | "sentences" | "words" | "characters";
    autoCorrect?: boolean;
    maxLength?: number;
    onChangeText?: (text: string) => void;
    onFocus?: () => void;
    onBlur?: () => void;
    onSubmitEditing?: () => void;
  };

  export type ScrollViewProps = ViewProps & {
    ref?: Ref<ScrollViewHandle>;
    contentContainerStyle?: StyleProp;
    keyboardShouldPersistTaps?: "always" | "never" | "handled";
    onContentSizeChange?: (width: number, height: number) => void;
    horizontal?: boolean;
  };

  export type ImageProps = ViewProps & {
    source: { uri: string } | string;
    resizeMode?: "cover" | "contain" | "stretch" | "repeat" | "center";
    accessibilityIgnoresInvertColors?: boolean;
  };

  export const AppState: {
    readonly currentState: string | null | undefined;
    addEventListener(type: "change", listener: (state: string) => void): { remove(): void };
  };
  export const View: ComponentType<ViewProps>;
  export const Text: ComponentType<TextProps>;
  export const Pressable: ComponentType<PressableProps>;
  export const TextInput: ComponentType<TextInputProps>;
  export const ScrollView: ComponentType<ScrollViewProps>;
  export const Image: ComponentType<ImageProps>;
  export const ActivityIndicator: ComponentType<
    ViewProps & { size?: "small" | "large"; color?: string; animating?: boolean }
  >;

  export const ActivityIndicator: ComponentType<
    ViewProps & { size?: "small" | "large" | number; color?: string; animating?: boolean }
  >;

  export const Keyboard: { dismiss(): void };

  export const StyleSheet: {
    create<T extends Record<string, StyleObject>>(styles: T): T;
    flatten(style: StyleProp): StyleObject;
    readonly hairlineWidth: number;
  };

  export function useWindowDimensions(): {
    width: number;
    height: number;
    scale: number;
    fontScale: number;
  };
}

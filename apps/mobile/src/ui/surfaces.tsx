import type { ReactNode } from "react";
import { ScrollView, StyleSheet, View, type StyleProp } from "react-native-web";
import { ThemeScope, useTheme } from "../theme/scope";
import {
  Fills,
  FontFamily,
  MaxContentWidth,
  Radius,
  Shadows,
  type RadiusKey,
} from "../theme/tokens";
import { Contours } from "./illustrations";
import { ThemedText } from "./text";

export type SurfaceProps = {
  children?: ReactNode;
  radius?: RadiusKey;
  style?: StyleProp;
  testID?: string;
};

export function Surface({ children, radius = "card", style, testID }: SurfaceProps) {
  const palette = useTheme();
  return (
    <View
      testID={testID}
      style={[
        {
          backgroundColor: palette.backgroundElement,
          borderColor: palette.border,
          borderWidth: 1,
          borderRadius: Radius[radius],
          boxShadow: Shadows.card,
        },
        style,
      ]}
    >
      {children}
    </View>
  );
}

const headingStyle = { fontFamily: FontFamily.bold, fontSize: 18, lineHeight: 24 };

export function Section({ title, children }: { title?: string; children?: ReactNode }) {
  return (
    <Surface style={styles.section}>
      {title ? (
        <ThemedText role="heading" aria-level={2} style={headingStyle}>
          {title}
        </ThemedText>
      ) : null}
      {children}
    </Surface>
  );
}

export function Card({
  title,
  children,
  trailing,
}: {
  title?: string;
  children?: ReactNode;
  trailing?: ReactNode;
}) {
  return (
    <Surface style={styles.card}>
      {title || trailing ? (
        <View style={styles.cardHeader}>
          {title ? (
            <ThemedText role="heading" aria-level={3} style={[headingStyle, { flex: 1 }]}>
              {title}
            </ThemedText>
          ) : null}
          {trailing}
        </View>
      ) : null}
      {children}
    </Surface>
  );
}

export function Row({ children, style }: { children?: ReactNode; style?: StyleProp }) {
  return <View style={[styles.row, style]}>{children}</View>;
}

export function TabScreen({ children }: { children?: ReactNode }) {
  const palette = useTheme();
  return (
    <View style={[styles.tabScreen, { backgroundColor: palette.background }]}>{children}</View>
  );
}

/** A heading block on the hero fill with the contours texture. */
export function NoticeHeading({ children }: { children?: ReactNode }) {
  return (
    <View style={[styles.notice, Fills.hero, { boxShadow: Shadows.hero }]}>
      <Contours />
      <ThemeScope scope="ride">{children}</ThemeScope>
    </View>
  );
}

/** The ride scope, on the ride fill. */
export function RideSurface({ children, style }: { children?: ReactNode; style?: StyleProp }) {
  return (
    <ThemeScope scope="ride">
      <View style={[styles.fill, Fills.ride, style]}>{children}</View>
    </ThemeScope>
  );
}

export type CenteredMessageProps = {
  heading?: string;
  message: string;
  illustration?: ReactNode;
  actions?: ReactNode;
  variant?: "default" | "subtitle" | "small";
};

export function CenteredMessage({
  heading,
  message,
  illustration,
  actions,
  variant,
}: CenteredMessageProps) {
  const palette = useTheme();
  const messageVariant = variant ?? (heading ? "default" : actions ? "subtitle" : "small");
  return (
    <View style={[styles.fill, { backgroundColor: palette.background }]}>
      {heading ? (
        <ThemedText variant="title" role="heading" aria-level={1} style={styles.centeredHeading}>
          {heading}
        </ThemedText>
      ) : null}
      <ScrollView contentContainerStyle={styles.centeredColumn}>
        {illustration}
        <ThemedText
          variant={messageVariant}
          aria-live="polite"
          style={styles.centeredMessage}
          themeColor={messageVariant === "small" ? "textSecondary" : "text"}
        >
          {message}
        </ThemedText>
        {actions ? <View style={styles.actions}>{actions}</View> : null}
      </ScrollView>
    </View>
  );
}

/** Centres a content column no wider than the desktop maximum. */
export function ContentColumn({ children, style }: { children?: ReactNode; style?: StyleProp }) {
  return <View style={[styles.column, style]}>{children}</View>;
}

const styles = StyleSheet.create({
  section: { padding: 16, gap: 8 },
  card: { padding: 16, gap: 12 },
  cardHeader: { flexDirection: "row", alignItems: "center", gap: 8 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 7, alignItems: "center" },
  tabScreen: { flex: 1, width: "100%", height: "100%" },
  notice: {
    borderRadius: Radius.card,
    padding: 24,
    gap: 8,
    overflow: "hidden",
    position: "relative",
  },
  fill: { flex: 1 },
  centeredHeading: { textAlign: "center", paddingHorizontal: 24, paddingTop: 32 },
  centeredColumn: {
    flexGrow: 1,
    alignItems: "center",
    justifyContent: "center",
    padding: 24,
    gap: 16,
  },
  centeredMessage: { maxWidth: 340, textAlign: "center" },
  actions: { gap: 8, alignItems: "center" },
  column: { width: "100%", maxWidth: MaxContentWidth, alignSelf: "center" },
});

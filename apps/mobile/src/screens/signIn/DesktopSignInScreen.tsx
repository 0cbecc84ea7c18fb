import { Image, StyleSheet, View } from "react-native-web";
import { useInterfaceLocale } from "../../strings/index";
import type { InterfaceLocale } from "../../strings/locale";
import { useTheme } from "../../theme/scope";
import { FontFamily } from "../../theme/tokens";
import { BRAND_MARK, Sierra } from "../../ui/illustrations";
import { ThemedText } from "../../ui/text";
import { SignInForm } from "./SignInScreen";

const ART_COPY: Readonly<Record<InterfaceLocale, { headline: string; line: string }>> = {
  "es-MX": {
    headline: "Rodar en casa",
    line: "Elige tu sesión, conecta el rodillo y sigue cada intervalo a tu potencia.",
  },
  en: {
    headline: "Ride at home",
    line: "Choose a workout, connect your trainer and ride each interval at your power.",
  },
};

/** The gate's sign-in view: the art panel on the left, the form panel on the right. */
export function DesktopSignInScreen() {
  const palette = useTheme();
  const copy = ART_COPY[useInterfaceLocale()];
  return (
    <View style={[styles.frame, { backgroundColor: palette.background }]}>
      <View style={styles.art}>
        <View style={styles.brand}>
          <Image aria-hidden source={{ uri: BRAND_MARK }} style={styles.mark} />
          <ThemedText style={styles.name}>Corvanta</ThemedText>
        </View>
        <View style={styles.copy}>
          <ThemedText style={styles.headline}>{copy.headline}</ThemedText>
          <ThemedText style={styles.line}>{copy.line}</ThemedText>
        </View>
        <View nativeID="corvanta-dawn" style={styles.dawn}>
          <Sierra />
        </View>
      </View>
      <View style={styles.formPanel}>
        <SignInForm desktop />
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  frame: { flex: 1, flexDirection: "row", height: "100%" },
  art: { flex: 1, backgroundColor: "#073749", overflow: "hidden", justifyContent: "space-between" },
  brand: {
    flexDirection: "row",
    alignItems: "center",
    gap: 12,
    marginLeft: "6%",
    marginTop: "4%",
  },
  mark: { width: 82, height: 82 },
  name: { fontFamily: FontFamily.extraBold, fontSize: 27, color: "#FFFFFF", letterSpacing: -1 },
  copy: { paddingHorizontal: "9%", maxWidth: 710, gap: 16 },
  headline: {
    fontFamily: FontFamily.extraBold,
    fontSize: 53,
    lineHeight: 60,
    letterSpacing: -2.2,
    color: "#FFFFFF",
  },
  line: {
    fontFamily: FontFamily.regular,
    fontSize: 19,
    lineHeight: 29,
    maxWidth: 446,
    color: "#D3EEF5",
  },
  dawn: { width: "100%" },
  formPanel: {
    width: "46%",
    minWidth: 460,
    maxWidth: 700,
    paddingHorizontal: 20,
    justifyContent: "center",
  },
});

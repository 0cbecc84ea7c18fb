import { useState } from "react";
import { Pressable, StyleSheet, View } from "react-native-web";
import { LINK_HOSTS } from "../config/endpoint";
import { useInterfaceLocale, useStrings } from "../strings/index";
import type { InterfaceLocale } from "../strings/locale";
import { ThemedText } from "../ui/text";
import { useAppPorts } from "./ports";

/** The privacy policy page of a locale, on the operator's allow-listed host. */
export function privacyPolicyUrl(locale: InterfaceLocale): string {
  return `https://${LINK_HOSTS.product}${locale === "es-MX" ? "/privacidad" : "/privacy"}`;
}

/** A link that opens the privacy policy of the current locale; a failure leaves the address to copy. */
export function PrivacyPolicyLink({ disabled = false }: { disabled?: boolean }) {
  const { Linking } = useAppPorts();
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const open = () => {
    const url = privacyPolicyUrl(locale);
    setFailedUrl(null);
    Linking.openURL(url).catch(() => setFailedUrl(url));
  };
  return (
    <View style={styles.block}>
      <Pressable
        role="link"
        aria-disabled={disabled}
        disabled={disabled}
        onPress={open}
        style={(state) => [styles.link, state.pressed || disabled ? styles.dimmed : null]}
      >
        <ThemedText variant="linkPrimary" style={styles.underline}>
          {strings.auth.privacyPolicy}
        </ThemedText>
      </Pressable>
      {failedUrl === null ? null : (
        <View style={styles.block}>
          <ThemedText role="alert" variant="small" themeColor="danger">
            {strings.auth.privacyUnavailable}
          </ThemedText>
          <ThemedText selectable variant="code">
            {failedUrl}
          </ThemedText>
        </View>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  block: { gap: 4 },
  link: { minHeight: 44, justifyContent: "center", alignSelf: "flex-start" },
  dimmed: { opacity: 0.62 },
  underline: { textDecorationLine: "underline" },
});

import { useEffect, useState } from "react";
import { Image, Pressable, StyleSheet, Text } from "react-native-web";
import { CODE_RESEND_SECONDS } from "../../shell/auth";
import { useStrings } from "../../strings/index";
import { useTheme } from "../../theme/scope";
import { SIGN_IN_BUTTON_FONT } from "../../theme/tokens";
import { SIGN_IN_BUTTON_ART } from "../../ui/illustrations";
import { ThemedText } from "../../ui/text";

export type AccessLinkProps = { label: string; disabled?: boolean; onPress?: () => void };

/** A text link of the sign-in form. */
export function AccessLink({ label, disabled = false, onPress }: AccessLinkProps) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={(state) => [styles.link, state.pressed || disabled ? styles.dimmed : null]}
    >
      <ThemedText variant="smallBold" style={{ color: palette.brand }}>
        {label}
      </ThemedText>
    </Pressable>
  );
}

/** Whole seconds left of the resend wait, rounded up, from monotonic milliseconds. */
export function resendSecondsLeft(startedMs: number, nowMs: number): number {
  return Math.max(0, Math.ceil(CODE_RESEND_SECONDS - (nowMs - startedMs) / 1000));
}

const monotonicNow = () => performance.now();

export type ResendCodeProps = {
  disabled?: boolean;
  onPress?: () => void;
  /** The code round; each new round restarts the wait. */
  round: number;
  now?: () => number;
};

/** The resend link: counts down from 60 s after each code, then offers a new code. */
export function ResendCode({
  disabled = false,
  onPress,
  round,
  now = monotonicNow,
}: ResendCodeProps) {
  const strings = useStrings();
  const [started, setStarted] = useState(() => ({ round, at: now() }));
  const [clock, setClock] = useState(() => now());
  if (started.round !== round) {
    const at = now();
    setStarted({ round, at });
    setClock(at);
  }
  const left = resendSecondsLeft(started.at, clock);
  useEffect(() => {
    if (left === 0) return;
    const timer = setInterval(() => setClock(now()), 1000);
    return () => clearInterval(timer);
  }, [left, now]);
  return (
    <AccessLink
      label={left > 0 ? strings.auth.resendIn(left) : strings.auth.resend}
      disabled={disabled || left > 0}
      onPress={onPress}
    />
  );
}

export type ProviderButtonProps = { label: string; disabled?: boolean; onPress?: () => void };

/** The Apple sign-in button. */
export function AppleButton({ label, disabled = false, onPress }: ProviderButtonProps) {
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={[styles.apple, disabled ? { opacity: 0.6 } : null]}
    >
      <Text style={styles.appleText}>{label}</Text>
    </Pressable>
  );
}

/** The Google sign-in button. */
export function GoogleButton({ label, disabled = false, onPress }: ProviderButtonProps) {
  return (
    <Pressable
      role="button"
      aria-label={label}
      aria-disabled={disabled}
      disabled={disabled}
      onPress={onPress}
      style={[styles.google, disabled ? styles.dimmed : null]}
    >
      <Image aria-hidden source={{ uri: SIGN_IN_BUTTON_ART }} style={styles.googleMark} />
      <Text style={styles.googleText}>{label}</Text>
    </Pressable>
  );
}

const styles = StyleSheet.create({
  link: { minHeight: 44, justifyContent: "center", alignSelf: "flex-start" },
  dimmed: { opacity: 0.62 },
  apple: {
    borderRadius: 28,
    backgroundColor: "#111",
    minHeight: 56,
    alignItems: "center",
    justifyContent: "center",
    paddingHorizontal: 12,
  },
  appleText: { color: "#FFFFFF", fontFamily: "system-ui", fontWeight: "500", fontSize: 18 },
  google: {
    minHeight: 56,
    paddingVertical: 9,
    paddingHorizontal: 12,
    gap: 10,
    borderRadius: 28,
    backgroundColor: "#FFFFFF",
    borderWidth: 1,
    borderColor: "#747775",
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "center",
  },
  googleMark: { width: 24, height: 24 },
  googleText: { fontFamily: SIGN_IN_BUTTON_FONT, fontSize: 18, lineHeight: 26, color: "#1f1f1f" },
});

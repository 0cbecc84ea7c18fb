import { useRef, useState } from "react";
import {
  Keyboard,
  ScrollView,
  StyleSheet,
  TextInput,
  View,
  type ScrollViewHandle,
  type TextInputHandle,
} from "react-native-web";
import { useAppPorts } from "../../shell/ports";
import { useAuthSnapshot } from "../../shell/hooks";
import { PrivacyPolicyLink } from "../../shell/PrivacyPolicyLink";
import { accountDeletionPageUrl } from "../../strings/deletionPage";
import { useInterfaceLocale, useStrings } from "../../strings/index";
import { useTheme } from "../../theme/scope";
import { FontFamily } from "../../theme/tokens";
import { ActionButton } from "../../ui/buttons";
import { Surface } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import {
  INITIAL_SIGN_IN_FORM,
  codeFieldText,
  relayoutScrollOffset,
  signInFormValues,
  type SignInFormState,
  type SignInMode,
} from "./form";
import { AccessLink, AppleButton, GoogleButton, ResendCode } from "./links";
import { signInHints, signInMessage } from "./messages";

/** The sign-in, sign-up and password-recovery form. */
export function SignInForm({ desktop = true }: { desktop?: boolean }) {
  const { auth, Linking } = useAppPorts();
  const actions = auth.actions;
  const session = useAuthSnapshot();
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const palette = useTheme();
  const [form, setForm] = useState<SignInFormState>(INITIAL_SIGN_IN_FORM);
  const scroll = useRef<ScrollViewHandle | null>(null);
  const passwordField = useRef<TextInputHandle | null>(null);
  const confirmationField = useRef<TextInputHandle | null>(null);
  const values = signInFormValues(form, session, strings);
  const update = (patch: Partial<SignInFormState>) =>
    setForm((current) => ({ ...current, ...patch }));
  const typed = (patch: Partial<SignInFormState>) => {
    update(patch);
    actions.clearSignInNotice();
  };
  const toTop = () => scroll.current?.scrollTo({ y: 0, animated: false });
  const layout = useRef({
    viewportHeight: 0,
    columnTop: 0,
    headingTop: 0,
    cardTop: 0,
    cardHeight: 0,
  });
  const relayout = (patch: Partial<typeof layout.current>) => {
    layout.current = { ...layout.current, ...patch };
    const { viewportHeight, columnTop, headingTop, cardTop, cardHeight } = layout.current;
    const offset = relayoutScrollOffset({
      viewportHeight,
      headingTop: columnTop + headingTop,
      cardTop: columnTop + cardTop,
      cardHeight,
    });
    if (offset !== null) scroll.current?.scrollTo({ y: offset, animated: false });
  };

  const switchMode = (mode: SignInMode, keepNotice = false) => {
    if (values.busy) return;
    Keyboard.dismiss();
    setForm((current) => ({
      ...current,
      mode,
      code: "",
      password: "",
      confirmation: "",
      showValidation: false,
      codeRound: 0,
    }));
    if (!keepNotice) actions.clearSignInNotice();
    toTop();
  };

  const sendCode = async () => {
    if (values.busy || values.mode === "signIn") return;
    Keyboard.dismiss();
    const email = form.email.trim();
    const sent = await actions.requestEmailCode(
      values.mode === "signup"
        ? { purpose: "signup", email, password: form.password, resend: values.codeStep }
        : { purpose: "recovery", email, password: "" },
    );
    if (!sent) return;
    setForm((current) => ({
      ...current,
      email,
      code: "",
      codeRound: current.codeRound + 1,
      showValidation: false,
    }));
    toTop();
  };

  const submit = async () => {
    if (!values.canSubmit || values.busy) return;
    Keyboard.dismiss();
    if (values.validation !== null) {
      update({ showValidation: true });
      return;
    }
    if (values.mode === "signIn") {
      await actions.signIn(form.email, form.password);
      return;
    }
    if (values.codeStep) {
      const accepted = await actions.confirmEmailCode({
        purpose: values.mode,
        email: form.email,
        code: form.code,
        password: form.password,
      });
      if (accepted) switchMode("signIn", true);
      return;
    }
    await sendCode();
  };

  const provider = (start: () => Promise<unknown>) => {
    if (values.busy) return;
    Keyboard.dismiss();
    update({ showValidation: false });
    void start();
  };

  const message =
    form.showValidation && values.validation !== null
      ? { text: values.validation, tone: "danger" as const }
      : signInMessage(session, strings);
  const bound = session.status === "bindingConflict";
  const providers = values.showsProviders && (session.canUseApple || session.canUseGoogle);
  const inputStyle = [styles.input, { color: palette.text, borderColor: palette.border }];

  return (
    <ScrollView
      ref={scroll}
      onLayout={(event) => relayout({ viewportHeight: event.nativeEvent.layout.height })}
      contentContainerStyle={styles.scroll}
      keyboardShouldPersistTaps="handled"
    >
      <View
        style={[styles.column, desktop ? styles.desktopColumn : null]}
        onLayout={(event) => relayout({ columnTop: event.nativeEvent.layout.y })}
      >
        <ThemedText
          variant="title"
          role="heading"
          aria-level={1}
          onLayout={(event) => relayout({ headingTop: event.nativeEvent.layout.y })}
        >
          {values.title}
        </ThemedText>
        {bound || values.codeStep || values.mode === "recovery" ? null : (
          <AccessLink
            label={values.mode === "signIn" ? strings.auth.createAccount : strings.auth.haveAccount}
            disabled={values.busy}
            onPress={() => switchMode(values.mode === "signIn" ? "signup" : "signIn")}
          />
        )}
        {providers ? (
          <View style={styles.group}>
            {session.canUseApple ? (
              <AppleButton
                label={strings.auth.continueWithApple}
                disabled={values.busy}
                onPress={() => provider(actions.signInWithApple)}
              />
            ) : null}
            {session.canUseGoogle ? (
              <GoogleButton
                label={values.googleLabel}
                disabled={values.busy}
                onPress={() => provider(actions.signInWithGoogle)}
              />
            ) : null}
            {session.signingIn === "apple" ? (
              <ThemedText aria-live="polite">{strings.auth.signingIn}</ThemedText>
            ) : null}
            {values.mode !== "signIn" ? (
              <ThemedText variant="small" themeColor="textSecondary">
                {session.canUseApple ? strings.auth.appleRelay : strings.auth.socialHint}
              </ThemedText>
            ) : null}
            <View style={styles.divider}>
              <View style={[styles.rule, { backgroundColor: palette.border }]} />
              <ThemedText variant="small" themeColor="textSecondary">
                {strings.auth.orWithEmail}
              </ThemedText>
              <View style={[styles.rule, { backgroundColor: palette.border }]} />
            </View>
          </View>
        ) : null}
        <View
          onLayout={(event) =>
            relayout({
              cardTop: event.nativeEvent.layout.y,
              cardHeight: event.nativeEvent.layout.height,
            })
          }
        >
          <Surface style={styles.card}>
            {values.codeStep ? (
              <>
                <ThemedText aria-live="polite">
                  {values.mode === "recovery"
                    ? strings.auth.recoveryCodeSent(form.email)
                    : strings.auth.codeSent(form.email)}
                </ThemedText>
                <ThemedText variant="small" themeColor="textSecondary">
                  {strings.auth.checkSpam}
                </ThemedText>
                <ThemedText variant="smallBold">{strings.auth.code}</ThemedText>
                <TextInput
                  aria-label={strings.auth.code}
                  value={form.code}
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  editable={!values.busy}
                  onChangeText={(text: string) => typed({ code: codeFieldText(text) })}
                  onSubmitEditing={() =>
                    values.mode === "recovery" ? passwordField.current?.focus() : void submit()
                  }
                  style={[...inputStyle, styles.code]}
                />
                <View style={styles.row}>
                  <AccessLink
                    label={strings.auth.editEmail}
                    disabled={values.busy}
                    onPress={() => switchMode(values.mode)}
                  />
                  <ResendCode
                    round={form.codeRound}
                    disabled={values.busy}
                    onPress={() => void sendCode()}
                  />
                </View>
              </>
            ) : (
              <>
                {values.mode === "recovery" ? (
                  <ThemedText>{strings.auth.recoveryHelp}</ThemedText>
                ) : null}
                <ThemedText variant="smallBold">{strings.auth.email}</ThemedText>
                <TextInput
                  aria-label={strings.auth.email}
                  value={form.email}
                  inputMode="email"
                  autoComplete="email"
                  editable={!values.busy}
                  onChangeText={(text: string) => typed({ email: text })}
                  onSubmitEditing={() =>
                    values.mode === "recovery" ? void submit() : passwordField.current?.focus()
                  }
                  style={inputStyle}
                />
              </>
            )}
            {values.mode === "signIn" || values.asksNewPassword ? (
              <>
                <View style={styles.row}>
                  <ThemedText variant="smallBold" style={styles.grow}>
                    {values.mode === "signIn" ? strings.auth.password : strings.auth.newPassword}
                  </ThemedText>
                  {values.mode === "signIn" ? (
                    <AccessLink
                      label={strings.auth.recover}
                      disabled={values.busy}
                      onPress={() => switchMode("recovery")}
                    />
                  ) : null}
                </View>
                {values.asksNewPassword ? (
                  <ThemedText variant="small" themeColor="textSecondary">
                    {strings.auth.passwordHelp}
                  </ThemedText>
                ) : null}
                <TextInput
                  ref={passwordField}
                  aria-label={
                    values.mode === "signIn" ? strings.auth.password : strings.auth.newPassword
                  }
                  value={form.password}
                  secureTextEntry
                  editable={!values.busy}
                  onChangeText={(text: string) => typed({ password: text })}
                  onSubmitEditing={() =>
                    values.mode === "signIn" ? void submit() : confirmationField.current?.focus()
                  }
                  style={inputStyle}
                />
                {values.asksNewPassword ? (
                  <>
                    <ThemedText variant="smallBold">{strings.auth.confirmPassword}</ThemedText>
                    <TextInput
                      ref={confirmationField}
                      aria-label={strings.auth.confirmPassword}
                      value={form.confirmation}
                      secureTextEntry
                      editable={!values.busy}
                      onChangeText={(text: string) => typed({ confirmation: text })}
                      onSubmitEditing={() => void submit()}
                      style={inputStyle}
                    />
                  </>
                ) : null}
              </>
            ) : null}
            <ActionButton
              stretch
              label={values.submitLabel}
              disabled={!values.canSubmit || values.busy}
              onPress={() => void submit()}
            />
            {message === null ? null : (
              <ThemedText
                role={message.tone === "danger" ? "alert" : undefined}
                aria-live="polite"
                themeColor={message.tone === "danger" ? "danger" : "success"}
              >
                {message.text}
              </ThemedText>
            )}
          </Surface>
        </View>
        {values.codeStep || values.mode === "recovery" ? (
          <AccessLink
            label={strings.auth.backToSignIn}
            disabled={values.busy}
            onPress={() => switchMode("signIn")}
          />
        ) : null}
        {values.mode === "signIn"
          ? signInHints(session, strings).map((hint) => (
              <View key={hint.text} style={styles.group}>
                <ThemedText variant="small" themeColor="textSecondary">
                  {hint.text}
                </ThemedText>
                {hint.opensDeletionPage ? (
                  <ActionButton
                    stretch
                    tone="secondary"
                    label={strings.auth.deleteAccount.openPage}
                    onPress={() =>
                      void Linking.openURL(accountDeletionPageUrl(locale)).catch(() => undefined)
                    }
                  />
                ) : null}
              </View>
            ))
          : null}
        <PrivacyPolicyLink disabled={values.busy} />
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { flexGrow: 1, justifyContent: "center", paddingVertical: 24 },
  column: { width: "100%", maxWidth: 512, alignSelf: "center", gap: 12 },
  desktopColumn: { paddingHorizontal: 0 },
  group: { gap: 10 },
  divider: { flexDirection: "row", alignItems: "center", gap: 8 },
  rule: { flex: 1, height: 1 },
  card: { padding: 16, gap: 10 },
  row: { flexDirection: "row", alignItems: "center", justifyContent: "space-between", gap: 8 },
  grow: { flex: 1 },
  input: {
    minHeight: 48,
    borderRadius: 12,
    borderWidth: 1,
    paddingHorizontal: 12,
    fontFamily: FontFamily.regular,
    fontSize: 16,
  },
  code: { fontSize: 24, textAlign: "center", letterSpacing: 7, fontVariant: ["tabular-nums"] },
});

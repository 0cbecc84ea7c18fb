import { useEffect, useRef, useState } from "react";
import { StyleSheet, View } from "react-native-web";
import type { BoundSession } from "../auth";
import type { ReviewSummary } from "../finalizer/review";
import { ANALYSIS_NOTICE } from "../generated/notices";
import { useInterfaceLocale } from "../strings";
import { FontFamily } from "../theme/tokens";
import { ActionButton, ThemedText } from "../ui";
import {
  analysisInput,
  type AnalysisInput,
  type AnalysisResult,
  type AnalysisTexts,
} from "./analysis";
import { ANALYSIS_STRINGS } from "./texts";

/** A system alert with a cancel and an accept button; true when accepted. */
export type ConfirmAlert = (alert: {
  readonly title: string;
  readonly message: string;
  readonly cancel: string;
  readonly accept: string;
}) => Promise<boolean>;

/** What the analysis request reaches outside itself. */
export interface AnalysisRequestPorts {
  readonly session: () => BoundSession | null;
  readonly checkAccess: (session: BoundSession, signal: AbortSignal) => Promise<boolean | null>;
  readonly interpret: (
    session: BoundSession,
    input: AnalysisInput,
    signal: AbortSignal,
  ) => Promise<AnalysisResult>;
  readonly confirm: ConfirmAlert;
}

export type AnalysisRequestProps = {
  summary: ReviewSummary | null;
  activeSeconds: number;
  ports: AnalysisRequestPorts;
};

type Shown = { readonly message: string | null; readonly texts: AnalysisTexts | null };

/** The results screen's AI part: checks, the notice alert, one request and its texts. */
export function AnalysisRequest({ summary, activeSeconds, ports }: AnalysisRequestProps) {
  const locale = useInterfaceLocale();
  const t = ANALYSIS_STRINGS[locale];
  const [running, setRunning] = useState(false);
  const [shown, setShown] = useState<Shown>({ message: null, texts: null });
  const current = useRef<AbortController | null>(null);
  useEffect(() => () => current.current?.abort(), []);

  const disabled = running || summary === null || summary.valid < 1;
  async function request(valid: ReviewSummary): Promise<Shown> {
    const controller = new AbortController();
    current.current = controller;
    const { signal } = controller;
    const session = ports.session();
    if (session === null) return { message: t.signIn, texts: null };
    const access = await ports.checkAccess(session, signal);
    if (access === false) return { message: t.accessDenied, texts: null };
    if (access === null) return { message: t.accessUnknown, texts: null };
    if (signal.aborted) return { message: null, texts: null };
    const notice = ANALYSIS_NOTICE[locale];
    const send = await ports.confirm({
      title: notice.title,
      message: notice.paragraphs.join("\n\n"),
      cancel: t.cancel,
      accept: t.send,
    });
    if (!send) return { message: null, texts: null };
    const result = await ports.interpret(
      session,
      analysisInput(valid, activeSeconds, locale),
      signal,
    );
    return result.ok
      ? { message: null, texts: result.texts }
      : { message: t.failures[result.failure], texts: null };
  }

  const onPress = () => {
    if (disabled) return;
    setRunning(true);
    setShown({ message: null, texts: null });
    const mine = request(summary).catch((): Shown => ({
      message: t.failures.unavailable,
      texts: null,
    }));
    void mine.then((next) => {
      if (current.current?.signal.aborted !== false) return;
      current.current = null;
      setRunning(false);
      setShown(next);
    });
  };

  return (
    <View style={styles.block}>
      <ActionButton
        label={running ? t.running : t.button}
        tone="secondary"
        disabled={disabled}
        onPress={onPress}
      />
      {shown.message !== null ? <ThemedText aria-live="polite">{shown.message}</ThemedText> : null}
      {shown.texts !== null ? (
        <View style={styles.texts} aria-live="polite">
          <ThemedText style={styles.headline}>{shown.texts.headline}</ThemedText>
          <ThemedText>{shown.texts.strength}</ThemedText>
          <ThemedText>{shown.texts.review}</ThemedText>
          <ThemedText>{shown.texts.next}</ThemedText>
        </View>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  block: { gap: 12 },
  texts: { gap: 8 },
  headline: { fontFamily: FontFamily.bold },
});

import { useState, type ReactNode } from "react";
import {
  Pressable,
  StyleSheet,
  View,
  useWindowDimensions,
  type LayoutEvent,
} from "react-native-web";
import { fillPlaceholders, useStrings } from "../../strings/index";
import { zoneLabel } from "../../theme/index";
import { ActionButton, Chip, ProfileBars, Surface, ThemedText, ZoneDot } from "../../ui/index";
import {
  compactMinuteChips,
  nextSuggestion,
  shownSuggestion,
  TODAY_MINUTES,
  type TodayChoice,
} from "./today";

/** A workout the home screen offers, as it reads it. */
export interface QuickItem {
  readonly versionId: string;
  readonly zoneFocus: number;
  readonly preview: {
    readonly name: string;
    readonly durationSeconds: number;
    readonly plannedTss: number;
  };
}

/** A suggestion for today and why it is offered. */
export interface TodaySuggestion<P extends QuickItem = QuickItem> {
  readonly item: P;
  readonly reason: "fits" | "starter" | "easy" | "strong";
}

export type TodayCardProps<P extends QuickItem> = {
  minutes: number;
  onMinutes: (minutes: number) => void;
  /** The suggestions that fit the minutes. */
  suggestions: readonly TodaySuggestion<P>[];
  /** The newest ride's id: a new ride drops the rider's pick. */
  newestRideId: string | null;
  /** The rider's last pick of another suggestion; kept by the caller so it outlives a reload. */
  choice: TodayChoice | null;
  onChoice: (choice: TodayChoice) => void;
  /** The profile of a suggestion (precomputed bars, or the planned profile). */
  profileOf: (item: P) => readonly number[];
  hasFtp: boolean;
  onOpen: (versionId: string) => void;
  onStart: (versionId: string) => void;
  onFtp: () => void;
  onLibrary: () => void;
  children?: ReactNode;
};

/** Today's suggestion for the rider's available minutes, with "other" to cycle through the rest. */
export function TodayCard<P extends QuickItem>({
  minutes,
  onMinutes,
  suggestions,
  newestRideId,
  choice,
  onChoice,
  profileOf,
  hasFtp,
  onOpen,
  onStart,
  onFtp,
  onLibrary,
  children,
}: TodayCardProps<P>) {
  const strings = useStrings();
  const h = strings.home;
  const { fontScale } = useWindowDimensions();
  const [width, setWidth] = useState<number | null>(null);
  const byVersion = suggestions.map((s) => ({ versionId: s.item.versionId, suggestion: s }));
  const shown = shownSuggestion(byVersion, choice, newestRideId);
  const compact = width !== null && compactMinuteChips(width, fontScale);
  const other = () => {
    const next = nextSuggestion(byVersion, shown);
    if (next !== null) onChoice({ versionId: next.versionId, newestRideId });
  };
  return (
    <Surface style={styles.card}>
      <View onLayout={(e: LayoutEvent) => setWidth(e.nativeEvent.layout.width)}>
        <ThemedText variant="smallBold">
          {compact ? fillPlaceholders(h.timeMinutes, { count: minutes }) : h.time}
        </ThemedText>
        <View style={styles.chips}>
          {TODAY_MINUTES.map((m) => (
            <Chip
              key={m}
              label={compact ? String(m) : fillPlaceholders(h.timeMinutes, { count: m })}
              selected={m === minutes}
              onPress={() => onMinutes(m)}
            />
          ))}
        </View>
      </View>
      {shown === null ? (
        <View style={styles.stack}>
          <ThemedText>{h.empty}</ThemedText>
          <ActionButton label={strings.tabs.library} tone="secondary" onPress={onLibrary} />
        </View>
      ) : (
        <TodaySuggestionView
          suggestion={shown.suggestion}
          profile={profileOf(shown.suggestion.item)}
          hasFtp={hasFtp}
          canCycle={suggestions.length >= 2}
          onOther={other}
          onOpen={onOpen}
          onStart={onStart}
          onFtp={onFtp}
        />
      )}
      {children}
    </Surface>
  );
}

function TodaySuggestionView<P extends QuickItem>({
  suggestion,
  profile,
  hasFtp,
  canCycle,
  onOther,
  onOpen,
  onStart,
  onFtp,
}: {
  suggestion: TodaySuggestion<P>;
  profile: readonly number[];
  hasFtp: boolean;
  canCycle: boolean;
  onOther: () => void;
  onOpen: (versionId: string) => void;
  onStart: (versionId: string) => void;
  onFtp: () => void;
}) {
  const strings = useStrings();
  const { item, reason } = suggestion;
  const minutes = Math.ceil(item.preview.durationSeconds / 60);
  return (
    <View style={styles.stack}>
      <Pressable role="link" aria-label={item.preview.name} onPress={() => onOpen(item.versionId)}>
        <ThemedText variant="subtitle">{item.preview.name}</ThemedText>
      </Pressable>
      <ThemedText variant="small">
        {`${minutes} min · ${zoneLabel(strings, item.zoneFocus)} · TSS ${Math.round(item.preview.plannedTss)}`}
      </ThemedText>
      <ProfileBars percents={profile} height={64} />
      <ThemedText variant="small" themeColor="textSecondary">
        {strings.home[reason]}
      </ThemedText>
      {!hasFtp ? <ThemedText variant="small">{strings.ftpHint}</ThemedText> : null}
      <View style={styles.row}>
        {hasFtp ? (
          <ActionButton label={strings.start} onPress={() => onStart(item.versionId)} />
        ) : (
          <ActionButton label={strings.preflight.configureFtp} onPress={onFtp} />
        )}
        {canCycle ? (
          <ActionButton label={strings.home.other} tone="secondary" onPress={onOther} />
        ) : null}
      </View>
    </View>
  );
}

export type QuickWorkoutsProps<P extends QuickItem> = {
  title: string;
  items: readonly P[];
  hasFtp: boolean;
  onStart: (versionId: string) => void;
  onFtp: () => void;
};

/** Workouts to ride again (or starters): zone dot, minutes and zone; a press prepares the ride. */
export function QuickWorkouts<P extends QuickItem>({
  title,
  items,
  hasFtp,
  onStart,
  onFtp,
}: QuickWorkoutsProps<P>) {
  const strings = useStrings();
  if (items.length === 0) return null;
  return (
    <View style={styles.stack}>
      <ThemedText variant="smallBold" role="heading" aria-level={2}>
        {title}
      </ThemedText>
      {items.map((item) => (
        <Pressable
          key={item.versionId}
          role="button"
          aria-label={`${item.preview.name}, ${Math.ceil(item.preview.durationSeconds / 60)} min, ${zoneLabel(strings, item.zoneFocus)}`}
          onPress={() => (hasFtp ? onStart(item.versionId) : onFtp())}
          style={styles.quick}
        >
          <ZoneDot zone={item.zoneFocus} />
          <ThemedText style={styles.grow}>{item.preview.name}</ThemedText>
          <ThemedText variant="small" themeColor="textSecondary">
            {`${Math.ceil(item.preview.durationSeconds / 60)} min · ${zoneLabel(strings, item.zoneFocus)}`}
          </ThemedText>
        </Pressable>
      ))}
    </View>
  );
}

const styles = StyleSheet.create({
  card: { padding: 16, gap: 12 },
  chips: { flexDirection: "row", flexWrap: "wrap", gap: 8, marginTop: 8 },
  stack: { gap: 8 },
  row: { flexDirection: "row", gap: 8, flexWrap: "wrap" },
  quick: { flexDirection: "row", alignItems: "center", gap: 10, paddingVertical: 8 },
  grow: { flex: 1 },
});

import { useMemo, useRef, type ReactElement } from "react";
import { StyleSheet, View } from "react-native-web";
import { useLocation, useOutlet } from "react-router";
import { useStrings } from "../strings/index";
import type { StringTable } from "../strings/table";
import { useTheme } from "../theme/scope";
import { FontFamily } from "../theme/tokens";
import { StackBack } from "../ui/navigation";
import { TabScreen } from "../ui/surfaces";
import { ThemedText } from "../ui/text";
import { useMatchedRouteId } from "./hooks";
import { KeptScreen } from "./KeptScreen";
import { StackNavigationProvider, type StackNavigation } from "./stackNavigation";
import { useTabNavigation, type TabNavigation } from "./tabNavigation";
import type { TabName } from "./tabs";

/** A stack screen's header title; null shows no header. */
type TitleOf = (routeId: string, strings: StringTable) => string | null;

interface Entry {
  readonly element: ReactElement | null;
  readonly routeId: string;
}

function StackLayout({
  tab,
  fallback,
  titleOf,
}: {
  tab: TabName;
  fallback: string;
  titleOf: TitleOf;
}) {
  const navigation = useTabNavigation();
  const location = useLocation();
  const routeId = useMatchedRouteId();
  const outlet = useOutlet();
  const strings = useStrings();
  const palette = useTheme();
  const focused = navigation !== null && navigation.activeTab === tab;
  const entries = useRef(new Map<string, Entry>());
  const href = location.pathname + location.search;
  if (focused) entries.current.set(href, { element: outlet, routeId });
  const stack = navigation?.state.stacks[tab] ?? [href];
  for (const key of [...entries.current.keys()])
    if (!stack.includes(key)) entries.current.delete(key);

  return (
    <TabScreen>
      <View style={styles.slot}>
        {stack.map((key, index) => {
          const entry = entries.current.get(key);
          if (entry === undefined) return null;
          const title = titleOf(entry.routeId, strings);
          return (
            <KeptScreen key={key} focused={focused && index === stack.length - 1}>
              <StackScreenNavigation navigation={navigation} screen={key} hasBelow={index > 0}>
                {title === null ? null : (
                  <View style={[styles.header, { backgroundColor: palette.background }]}>
                    <StackBack fallback={fallback} />
                    <ThemedText
                      role="heading"
                      aria-level={1}
                      style={[styles.title, { color: palette.text }]}
                    >
                      {title}
                    </ThemedText>
                  </View>
                )}
                <View style={[styles.content, { backgroundColor: palette.background }]}>
                  {entry.element}
                </View>
              </StackScreenNavigation>
            </KeptScreen>
          );
        })}
      </View>
    </TabScreen>
  );
}

/** Gives one screen its stack navigation over the tab layout's. */
export function StackScreenNavigation({
  navigation,
  screen,
  hasBelow,
  children,
}: {
  navigation: TabNavigation | null;
  screen: string;
  hasBelow: boolean;
  children?: React.ReactNode;
}) {
  const value = useMemo<StackNavigation | null>(
    () =>
      navigation === null
        ? null
        : {
            push: navigation.push,
            replace: navigation.replace,
            back: navigation.back,
            hasBelow,
            overrideBack: (handler) => navigation.overrideBack(screen, handler),
          },
    [navigation, screen, hasBelow],
  );
  return <StackNavigationProvider value={value}>{children}</StackNavigationProvider>;
}

const LIBRARY_TITLES: Readonly<Record<string, (strings: StringTable) => string>> = {
  "(library)/create-workout": (s) => s.generated.create,
  "(library)/preflight/[versionId]": (s) => s.preflight.title,
  "(library)/results/[rideId]": (s) => s.results.title,
  "(library)/workout/[versionId]": () => "",
};

/** The library tab's stack: the library list first, detail screens pushed above it. */
export function LibraryStackLayout() {
  return (
    <StackLayout
      tab="library"
      fallback="/library"
      titleOf={(id, strings) => LIBRARY_TITLES[id]?.(strings) ?? null}
    />
  );
}

/** The history tab's stack: the ride list first, ride results pushed above it. */
export function HistoryStackLayout() {
  return (
    <StackLayout
      tab="history"
      fallback="/history"
      titleOf={(id, strings) => (id === "history/[rideId]" ? strings.results.title : null)}
    />
  );
}

const styles = StyleSheet.create({
  slot: { flex: 1, position: "relative" },
  header: {
    flexDirection: "row",
    alignItems: "center",
    minHeight: 56,
    paddingHorizontal: 8,
    gap: 4,
  },
  title: { fontFamily: FontFamily.bold, fontSize: 18 },
  content: { flex: 1 },
});

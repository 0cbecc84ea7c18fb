import { useCallback, useEffect, useMemo, useRef, type ReactElement, type ReactNode } from "react";
import { Image, Pressable, StyleSheet, View, useWindowDimensions } from "react-native-web";
import { useLocation, useNavigate, useNavigationType, useOutlet } from "react-router";
import { useStrings } from "../strings/index";
import { Colors, FontFamily } from "../theme/tokens";
import { AppIcon } from "../ui/icons";
import { BRAND_MARK } from "../ui/illustrations";
import { ThemedText } from "../ui/text";
import {
  useAuthSnapshot,
  useMatchedRouteId,
  useRideNavigationBlocked,
  useTabBarHidden,
} from "./hooks";
import { KeptScreen } from "./KeptScreen";
import { StackScreenNavigation } from "./StackLayout";
import {
  EMPTY_NAVIGATION,
  arrive,
  backTarget,
  leaveTab,
  type ArrivalKind,
  type NavigationState,
  type TabShape,
} from "./navigationModel";
import { useAppPorts } from "./ports";
import { TabNavigationProvider, type TabNavigation } from "./tabNavigation";
import { TABS, shortcutHint, shortcutTab, tabBarEntries, tabOfRouteId, type TabName } from "./tabs";

const BAR_COLOR = "#073749";
const HIGHLIGHT = "#18566a";
const NAME_MIN_WIDTH = 1060;

const ARRIVAL: Record<string, ArrivalKind> = { PUSH: "push", REPLACE: "replace", POP: "pop" };

function tabShape(tab: TabName): TabShape {
  const definition = TABS.find((entry) => entry.name === tab)!;
  return { root: definition.href, stacked: definition.stacked };
}

/** The desktop frame: the tab bar across the top and, below it, every visited tab kept mounted. */
export function DesktopTabLayout() {
  const ports = useAppPorts();
  const strings = useStrings();
  const navigate = useNavigate();
  const location = useLocation();
  const how = ARRIVAL[useNavigationType()] ?? "push";
  const routeId = useMatchedRouteId();
  const tab = tabOfRouteId(routeId);
  const href = location.pathname + location.search;
  const blocked = useRideNavigationBlocked();
  const hidden = useTabBarHidden();
  const deleting = useAuthSnapshot().accountDeletion.kind === "deleting";
  const { width } = useWindowDimensions();

  const model = useRef<{ key: string | null; state: NavigationState }>({
    key: null,
    state: EMPTY_NAVIGATION,
  });
  if (model.current.key !== location.key) {
    model.current = {
      key: location.key,
      state:
        tab === null
          ? model.current.state
          : arrive(model.current.state, tab, tabShape(tab), href, how),
    };
  }
  const state = model.current.state;

  const outlet = useOutlet();
  const kept = useRef(new Map<TabName, ReactElement | null>());
  if (tab !== null) kept.current.set(tab, outlet);

  const overrides = useRef(new Map<string, (() => boolean)[]>());
  const back = useCallback(
    (fallback?: string): boolean => {
      const current = model.current.state;
      const activeTab = tab;
      const top = activeTab === null ? undefined : current.stacks[activeTab]?.at(-1);
      const handlers = top === undefined ? [] : (overrides.current.get(top) ?? []);
      for (const handler of [...handlers].reverse()) if (handler()) return true;
      if (activeTab === null) return false;
      const stack = current.stacks[activeTab] ?? [];
      if (stack.length < 2 && fallback !== undefined) {
        void navigate(fallback, { replace: true });
        return true;
      }
      const target = backTarget(current, activeTab);
      if (target === null) return false;
      if (target.leavesTab)
        model.current = { ...model.current, state: leaveTab(current, activeTab) };
      void navigate(target.href, { replace: true });
      return true;
    },
    [navigate, tab],
  );

  const navigation = useMemo<TabNavigation>(
    () => ({
      state,
      activeTab: tab,
      push: (to) => void navigate(to),
      replace: (to) => void navigate(to, { replace: true }),
      back,
      overrideBack(screen, handler) {
        const list = overrides.current.get(screen) ?? [];
        overrides.current.set(screen, [...list, handler]);
        return () => {
          const now = overrides.current.get(screen) ?? [];
          overrides.current.set(
            screen,
            now.filter((entry) => entry !== handler),
          );
        };
      },
    }),
    [state, tab, navigate, back],
  );

  useEffect(() => {
    if (blocked) return;
    const subscription = ports.BackHandler.addEventListener("hardwareBackPress", () => back());
    return () => subscription.remove();
  }, [blocked, back, ports.BackHandler]);

  useEffect(() => {
    if (blocked || hidden || deleting) return;
    const onKey = (event: KeyboardEvent) => {
      const index = shortcutTab(
        {
          code: event.code,
          metaKey: event.metaKey,
          ctrlKey: event.ctrlKey,
          altKey: event.altKey,
          shiftKey: event.shiftKey,
          repeat: event.repeat,
          isComposing: event.isComposing,
          defaultPrevented: event.defaultPrevented,
          editableTarget: ports.editable(event.target),
          dialogOpen: document.querySelector('[aria-modal="true"], [role="dialog"]') !== null,
        },
        ports.platform,
      );
      const target = index === null ? undefined : TABS[index];
      if (target === undefined) return;
      event.preventDefault();
      void navigate(target.href);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [blocked, hidden, deleting, navigate, ports]);

  const pressTab = (name: TabName, to: string) => {
    if (name === tab) {
      void navigate(to);
      return;
    }
    void navigate(state.stacks[name]?.at(-1) ?? to);
  };

  const slots: ReactNode[] = [];
  for (const [name, element] of kept.current) {
    slots.push(
      <KeptScreen key={name} focused={name === tab}>
        <StackScreenNavigation
          navigation={navigation}
          screen={state.stacks[name]?.at(-1) ?? ""}
          hasBelow={false}
        >
          {element}
        </StackScreenNavigation>
      </KeptScreen>,
    );
  }
  if (tab === null)
    slots.push(
      <KeptScreen key="404" focused>
        {outlet}
      </KeptScreen>,
    );

  return (
    <TabNavigationProvider value={navigation}>
      <View style={styles.frame}>
        {hidden ? null : (
          <View role="tablist" style={styles.bar}>
            <Image aria-hidden source={{ uri: BRAND_MARK }} style={styles.mark} />
            {width >= NAME_MIN_WIDTH ? <ThemedText style={styles.name}>Corvanta</ThemedText> : null}
            {tabBarEntries(blocked).map((entry, index) => {
              const definition = TABS[index]!;
              return (
                <TabButton
                  key={entry.name}
                  label={definition.label(strings)}
                  icon={definition.icon}
                  raised={entry.raised}
                  selected={entry.name === tab}
                  disabled={entry.disabled}
                  hint={shortcutHint(index + 1, ports.platform)}
                  onPress={() => pressTab(entry.name, entry.href)}
                />
              );
            })}
          </View>
        )}
        <View style={styles.slot}>{slots}</View>
      </View>
    </TabNavigationProvider>
  );
}

function TabButton({
  label,
  icon,
  raised,
  selected,
  disabled,
  hint,
  onPress,
}: {
  label: string;
  icon: (typeof TABS)[number]["icon"];
  raised: boolean;
  selected: boolean;
  disabled: boolean;
  hint: string;
  onPress: () => void;
}) {
  const content = raised
    ? Colors.brisa.onAccent
    : selected
      ? Colors.brisa.onBrand
      : Colors.ride.textSecondary;
  return (
    <Pressable
      role="tab"
      aria-label={label}
      aria-selected={selected}
      aria-disabled={disabled}
      aria-keyshortcuts={hint}
      disabled={disabled}
      onPress={disabled ? undefined : onPress}
      style={(state) => [
        styles.tab,
        raised ? styles.raised : null,
        !raised && (state.pressed || selected) ? { backgroundColor: HIGHLIGHT } : null,
        disabled ? styles.disabled : null,
      ]}
    >
      <AppIcon name={icon} size={19} color={content} />
      <ThemedText style={[styles.label, { color: content }]}>{label}</ThemedText>
    </Pressable>
  );
}

const styles = StyleSheet.create({
  frame: { flex: 1, width: "100%", height: "100%" },
  bar: {
    flexDirection: "row",
    alignItems: "center",
    backgroundColor: BAR_COLOR,
    height: 72,
    paddingHorizontal: 24,
    gap: 6,
  },
  mark: { width: 68, height: 68 },
  name: {
    fontFamily: FontFamily.extraBold,
    fontSize: 22,
    color: "#FFFFFF",
    letterSpacing: -0.8,
    marginRight: 12,
  },
  tab: {
    flexDirection: "row",
    alignItems: "center",
    height: 44,
    borderRadius: 22,
    paddingHorizontal: 16,
    gap: 8,
  },
  raised: { backgroundColor: Colors.brisa.accent, marginHorizontal: 5 },
  disabled: { opacity: 0.45 },
  label: { fontFamily: FontFamily.semiBold, fontSize: 15 },
  slot: { flex: 1, position: "relative" },
});

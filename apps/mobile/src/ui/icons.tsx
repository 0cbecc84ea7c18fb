import { Text } from "react-native-web";
import { useTheme } from "../theme/scope";
import { ICON_FONT } from "../theme/tokens";

/** Application icon names and the icon font's symbol for each. */
export const ICON_NAMES = Object.freeze({
  expand: "expand_more",
  collapse: "expand_less",
  home: "home",
  library: "grid_view",
  ride: "bolt",
  profile: "person",
  search: "search",
  filters: "tune",
  check: "check",
  warning: "warning",
  blocked: "error",
  info: "info",
  pending: "schedule",
  history: "history",
  close: "close",
  calendar: "calendar_month",
  plan: "flag",
  progress: "show_chart",
  favorite: "star",
  saveStar: "star_outline",
  trophy: "emoji_events",
  edit: "edit",
  refresh: "refresh",
  route: "landscape",
  group: "group",
  exchange: "swap_horiz",
  forward: "chevron_right",
  back: "chevron_left",
  rest: "bedtime",
  bike: "directions_bike",
  pause: "pause",
  play: "play_arrow",
  previous: "skip_previous",
  next: "skip_next",
  minus: "remove",
  plus: "add",
  up: "arrow_upward",
  down: "arrow_downward",
  message: "chat_bubble",
  mic: "mic",
  stop: "stop",
  usage: "data_usage",
});

export type IconName = keyof typeof ICON_NAMES;

export type AppIconProps = { name: IconName; size?: number; color?: string };

/** A decorative icon glyph; the control around it carries the accessible label. */
export function AppIcon({ name, size = 22, color }: AppIconProps) {
  const palette = useTheme();
  return (
    <Text
      aria-hidden
      selectable={false}
      style={{
        fontFamily: ICON_FONT,
        fontSize: size,
        lineHeight: size,
        width: size,
        height: size,
        overflow: "hidden",
        color: color ?? palette.text,
        fontFeatureSettings: '"liga"',
      }}
    >
      {ICON_NAMES[name]}
    </Text>
  );
}

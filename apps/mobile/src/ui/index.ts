export { ActionButton, Chip, Choice, IconButton, type ChoiceKind } from "./buttons";
export { Meter, Profile, ProfileBars, ZoneDot, clock, meterShare } from "./charts";
export { ListItem, Segments } from "./compact";
export { pickCopy, useCopy, type CopyPick } from "./copy";
export { Field, TextField } from "./fields";
export { FONT_FILES, loadFonts } from "./fonts";
export {
  ScreenFocusProvider,
  useDeleteRunner,
  useFocusCount,
  useKeyedLoad,
  useLastSettled,
  useScreenFocused,
} from "./hooks";
export { AppIcon, ICON_NAMES, type IconName } from "./icons";
export {
  BRAND_MARK,
  Contours,
  ILLUSTRATIONS,
  MountainPass,
  SIGN_IN_BUTTON_ART,
  Sierra,
  SummitBadge,
} from "./illustrations";
export { useLayoutClass, useTabBarReserve } from "./layoutHooks";
export { StackBack, renderStackBack } from "./navigation";
export { PinnedAction, PinnedActions, usePinnedActionsInset } from "./pinned";
export {
  IDLE_DELETE,
  createDeleteRunner,
  createShareRunner,
  type DeleteRunner,
  type DeleteState,
  type ShareState,
} from "./runners";
export { StatGrid, type Stat } from "./StatGrid";
export {
  Card,
  CenteredMessage,
  ContentColumn,
  NoticeHeading,
  RideSurface,
  Row,
  Section,
  Surface,
  TabScreen,
} from "./surfaces";
export { ThemedText, ThemedView } from "./text";
export { ThemeScope, useTheme } from "../theme/scope";

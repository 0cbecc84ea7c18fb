export * from "./tokens";
export { ThemeScope, useTheme, useThemeScope } from "./scope";
export {
  dateLocaleTag,
  formatClock,
  formatDuration,
  formatRideStart,
  formatTarget,
  metricValue,
  zoneLabel,
  type DateLocaleTag,
} from "./format";
export { classifyLayoutWidth, libraryColumns, splitPanes, type LayoutClass } from "./layout";
export {
  bucketTimelineTrace,
  downsampleMax,
  plannedProfileBuckets,
  profileBuckets,
  timelineCursorBucket,
} from "./buckets";

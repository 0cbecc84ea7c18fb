import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { Pressable, StyleSheet, TextInput, View, useWindowDimensions } from "react-native-web";
import {
  DURATION_BANDS,
  PREVIEW_SORT_KEYS,
  filterPreviews,
  sortPreviews,
  type CatalogSource,
  type CatalogState,
  type LibraryPreview,
} from "../../catalog/index";
import { useStrings } from "../../strings/index";
import { plannedProfileBuckets, zoneLabel } from "../../theme/index";
import {
  ActionButton,
  AppIcon,
  CenteredMessage,
  Chip,
  IconButton,
  ProfileBars,
  Surface,
  ThemedText,
  useTheme,
  ZoneDot,
} from "../../ui/index";
import {
  activeFilterCount,
  createLibraryFilters,
  effectiveMineOnly,
  type LibraryFilterEvent,
  type LibraryFilterState,
} from "./filters";
import { LIBRARY_CARD_GAP, libraryGrid, visibleRows } from "./grid";

const CARD_BUCKETS = 32;
const ROW_HEIGHT = { single: 196, grid: 208 } as const;

const timers = {
  setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

const isGenerated = (p: LibraryPreview) => "isGenerated" in p;

/** The filtered, sorted previews and whether any generated workout is visible. */
export function libraryMatches(previews: readonly LibraryPreview[], filters: LibraryFilterState) {
  const generatedVisible = previews.some(isGenerated);
  const filtered = filterPreviews(previews, {
    query: filters.query,
    ...(filters.zone !== null ? { zoneFocus: filters.zone } : {}),
    ...(filters.band !== null ? { band: filters.band } : {}),
    starterOnly: filters.starterOnly,
    mineOnly: effectiveMineOnly(filters, generatedVisible),
  });
  return { generatedVisible, items: sortPreviews(filtered, filters.sort) };
}

export type WorkoutCardProps = {
  item: LibraryPreview;
  source: CatalogSource;
  singleColumn: boolean;
  maxWidth: number;
  onPress: () => void;
};

/** One workout of the grid: duration, badge, 32 profile bars, name, zone and metrics. */
export function WorkoutCard({ item, source, singleColumn, maxWidth, onPress }: WorkoutCardProps) {
  const strings = useStrings();
  const palette = useTheme();
  const precomputed = "bars" in item ? item.bars : null;
  const [bars, setBars] = useState<readonly number[] | null>(precomputed);
  useEffect(() => {
    if (precomputed !== null) return;
    let live = true;
    const local = source.getVersion(item.versionId);
    const draw = (detail: { content: Parameters<typeof plannedProfileBuckets>[0] } | null) =>
      live && detail !== null && setBars(plannedProfileBuckets(detail.content, CARD_BUCKETS));
    if (local !== null) draw(local);
    else source.readLocal(item.versionId).then(draw, () => undefined);
    return () => {
      live = false;
    };
  }, [item.versionId, precomputed, source]);
  const p = item.preview;
  const minutes = strings.units.minutes(Math.round(p.durationSeconds / 60));
  const metrics = `${strings.labels.tss} ${Math.round(p.plannedTss)} · ${strings.labels.intensityFactor} ${p.plannedIntensityFactor.toFixed(2)}`;
  const zone = zoneLabel(strings, item.zoneFocus);
  const badge = isGenerated(item)
    ? strings.generated.mineBadge
    : item.isStarter
      ? strings.starter
      : null;
  return (
    <Pressable
      role="button"
      aria-label={[p.name, minutes, zone, metrics, badge]
        .filter((s) => s !== null && s !== "")
        .join(", ")}
      onPress={onPress}
      style={{ width: maxWidth }}
    >
      <Surface style={styles.card}>
        <View style={styles.cardHead}>
          <ThemedText variant="smallBold" style={styles.duration}>
            {minutes}
          </ThemedText>
          {badge !== null ? (
            <ThemedText variant="small" style={{ color: palette.brand }}>
              {badge}
            </ThemedText>
          ) : null}
        </View>
        <View style={[styles.bars, { borderBottomColor: palette.border }]}>
          <ProfileBars percents={bars ?? []} height={singleColumn ? 42 : 54} />
        </View>
        <ThemedText variant="smallBold" style={styles.name} numberOfLines={2}>
          {p.name}
        </ThemedText>
        <View style={singleColumn ? styles.metaLine : styles.meta}>
          <View style={styles.zone}>
            <ZoneDot zone={item.zoneFocus} />
            <ThemedText variant="small">{zone}</ThemedText>
          </View>
          <ThemedText variant="small" themeColor="textSecondary">
            {metrics}
          </ThemedText>
        </View>
      </Surface>
    </Pressable>
  );
}

export type StarterBannerProps = { active: boolean; onToggle: () => void };

/** The starter collection's banner; pressing toggles starter only. */
export function StarterBanner({ active, onToggle }: StarterBannerProps) {
  const l = useStrings().library;
  const palette = useTheme();
  const { width, height, fontScale } = useWindowDimensions();
  const subtitle = active ? l.starterActive : l.starterSubtitle;
  const showAction = !(width < 395 * fontScale || width > height);
  return (
    <Pressable
      role="button"
      aria-label={[l.starterTitle, subtitle, active ? l.starterActive : l.starterAction].join(", ")}
      aria-pressed={active}
      aria-description={active ? l.clearStarter : undefined}
      onPress={onToggle}
      style={[styles.banner, { backgroundColor: palette.brand }]}
    >
      <View style={styles.bannerText}>
        <ThemedText variant="smallBold" style={{ color: palette.onBrand }}>
          {l.starterTitle}
        </ThemedText>
        <ThemedText variant="small" style={{ color: palette.onBrand }}>
          {subtitle}
        </ThemedText>
      </View>
      {showAction ? (
        <ThemedText variant="smallBold" style={{ color: palette.accent }}>
          {active ? l.clearStarter : l.starterAction}
        </ThemedText>
      ) : null}
      <AppIcon name={active ? "close" : "forward"} color={palette.accent} />
    </Pressable>
  );
}

export type FilterSheetProps = {
  count: number;
  filters: LibraryFilterState;
  dispatch: (event: LibraryFilterEvent) => void;
};

/** The bottom sheet of duration, starter and sort filters. */
export function FilterSheet({ count, filters, dispatch }: FilterSheetProps) {
  const strings = useStrings();
  const l = strings.library;
  const palette = useTheme();
  const { height } = useWindowDimensions();
  if (!filters.sheetOpen) return null;
  const close = () => dispatch({ kind: "sheet", open: false });
  return (
    <View style={styles.sheetLayer}>
      <Pressable
        aria-label={l.filtersDone}
        onPress={close}
        style={[styles.scrim, { backgroundColor: palette.scrim }]}
      />
      <View
        role="dialog"
        aria-modal
        aria-label={l.filters}
        style={[styles.sheet, { backgroundColor: palette.background, maxHeight: height * 0.85 }]}
      >
        <View style={styles.sheetHead}>
          <ThemedText variant="subtitle" role="heading" aria-level={2} style={styles.grow}>
            {l.filters}
          </ThemedText>
          {activeFilterCount(filters) > 0 ? (
            <ActionButton
              label={strings.resetFilters}
              tone="secondary"
              density="compact"
              onPress={() => dispatch({ kind: "reset-sheet" })}
            />
          ) : null}
        </View>
        <ThemedText variant="smallBold">{l.duration}</ThemedText>
        <View style={styles.chips}>
          <Chip
            label={strings.all}
            selected={filters.band === null}
            onPress={() => dispatch({ kind: "band", band: null })}
          />
          {DURATION_BANDS.map((band) => (
            <Chip
              key={band}
              label={strings.bands[band]}
              selected={filters.band === band}
              onPress={() => dispatch({ kind: "band", band })}
            />
          ))}
        </View>
        <View style={styles.chips}>
          <Chip
            label={strings.starterOnly}
            selected={filters.starterOnly}
            onPress={() => dispatch({ kind: "toggle-starter" })}
          />
        </View>
        <ThemedText variant="smallBold">{l.sortBy}</ThemedText>
        <View style={styles.chips}>
          {PREVIEW_SORT_KEYS.map((sort) => (
            <Chip
              key={sort}
              label={strings.sorts[sort]}
              selected={filters.sort === sort}
              onPress={() => dispatch({ kind: "sort", sort })}
            />
          ))}
        </View>
        {count === 0 ? <ThemedText variant="small">{strings.emptySearch}</ThemedText> : null}
        <ActionButton
          label={count > 0 ? l.showMatches(count) : l.filtersDone}
          stretch
          onPress={close}
        />
      </View>
    </View>
  );
}

export type LibraryScreenProps = {
  catalog: CatalogState;
  /** The rider's FTP once the rider store is ready (null without one); undefined while it loads. */
  ftpWatts: number | null | undefined;
  onOpen: (versionId: string) => void;
  onFtp: () => void;
  /** The create button, while the generated workouts are ready. */
  onCreate?: () => void;
  /** The corrupt-generated notice, when the generated workouts are corrupt. */
  corruptNotice?: ReactNode;
};

/** "/library": search, filters, zone chips, the starter banner and the windowed workout grid. */
export function LibraryScreen({
  catalog,
  ftpWatts,
  onOpen,
  onFtp,
  onCreate,
  corruptNotice,
}: LibraryScreenProps) {
  const strings = useStrings();
  const palette = useTheme();
  const window = useWindowDimensions();
  const [store] = useState(() => createLibraryFilters(timers));
  useEffect(() => () => store.dispose(), [store]);
  const filters = useSyncExternalStore(store.subscribe, store.snapshot);
  const dispatch = store.dispatch;
  const previews = catalog.kind === "ready" ? catalog.source.listPreviews() : null;
  const { generatedVisible, items } = useMemo(
    () =>
      previews === null
        ? { generatedVisible: false, items: [] }
        : libraryMatches(previews, filters),
    [previews, filters],
  );
  const grid = libraryGrid({
    width: window.width,
    height: window.height,
    insetLeft: 0,
    insetRight: 0,
    fontScale: window.fontScale,
  });
  const [scroll, setScroll] = useState({ top: 0, height: window.height });
  if (catalog.kind === "loading") return <CenteredMessage message={strings.loading} />;
  if (catalog.kind === "unavailable")
    return <CenteredMessage message={strings.unavailable} variant="subtitle" />;
  const source = catalog.source;
  const single = grid.columns === 1;
  const count = activeFilterCount(filters);
  const rowHeight = single ? ROW_HEIGHT.single : ROW_HEIGHT.grid;
  const rowCount = Math.ceil(items.length / grid.columns);
  const rows = visibleRows(rowCount, rowHeight, scroll.top, scroll.height);

  const controls = (
    <View style={[styles.controls, grid.split && { width: grid.panelWidth }]}>
      <View style={styles.titleRow}>
        <ThemedText variant="title" role="heading" aria-level={1} style={styles.grow}>
          {strings.tabs.library}
        </ThemedText>
        {ftpWatts !== undefined ? (
          <Chip
            label={
              ftpWatts === null ? strings.library.noFtpChip : strings.library.ftpChip(ftpWatts)
            }
            accessory={<AppIcon name="ride" size={16} />}
            onPress={onFtp}
          />
        ) : null}
        {onCreate !== undefined ? (
          <ActionButton
            label={strings.generated.create}
            accessibilityLabel={strings.generated.createLabel}
            density="compact"
            onPress={onCreate}
          />
        ) : null}
      </View>
      <View
        style={[
          styles.search,
          { borderColor: palette.border, backgroundColor: palette.backgroundElement },
        ]}
      >
        <AppIcon name="search" size={20} color={palette.textSecondary} />
        <TextInput
          value={filters.searchText}
          placeholder={single ? strings.searchShort : strings.searchPlaceholder}
          aria-label={strings.searchPlaceholder}
          onChangeText={(text) => dispatch({ kind: "type", text })}
          onSubmitEditing={() => dispatch({ kind: "submit" })}
          style={styles.input}
        />
        {filters.searchText !== "" ? (
          <IconButton
            icon="close"
            label={strings.clearSearch}
            onPress={() => dispatch({ kind: "clear-search" })}
          />
        ) : null}
        <Pressable
          role="button"
          aria-label={count > 0 ? `${strings.library.filters}, ${count}` : strings.library.filters}
          onPress={() => dispatch({ kind: "sheet", open: true })}
          style={styles.filterButton}
        >
          <AppIcon name="filters" size={20} />
          {count > 0 ? (
            <View style={[styles.badge, { backgroundColor: palette.accent }]}>
              <ThemedText variant="small" style={{ color: palette.onAccent }}>
                {String(count)}
              </ThemedText>
            </View>
          ) : null}
        </Pressable>
      </View>
      {corruptNotice}
      <StarterBanner
        active={filters.starterOnly}
        onToggle={() => dispatch({ kind: "toggle-starter" })}
      />
      <View style={styles.chips}>
        {generatedVisible ? (
          <Chip
            label={strings.generated.mine}
            selected={filters.mineOnly}
            onPress={() => dispatch({ kind: "toggle-mine" })}
          />
        ) : null}
        <Chip
          label={strings.all}
          selected={filters.zone === null && !effectiveMineOnly(filters, generatedVisible)}
          onPress={() => dispatch({ kind: "all-zones" })}
        />
        {[1, 2, 3, 4, 5, 6, 7].map((zone) => (
          <Chip
            key={zone}
            label={zoneLabel(strings, zone)}
            accessory={<ZoneDot zone={zone} />}
            selected={filters.zone === zone}
            onPress={() => dispatch({ kind: "zone", zone })}
          />
        ))}
      </View>
    </View>
  );

  const gridBody =
    items.length === 0 ? (
      <View style={styles.empty}>
        <ThemedText aria-live="polite">{strings.emptySearch}</ThemedText>
        <ActionButton
          label={strings.resetFilters}
          tone="secondary"
          onPress={() => dispatch({ kind: "reset-all" })}
        />
      </View>
    ) : (
      <div
        data-testid="library-grid"
        onScroll={(event) =>
          setScroll({
            top: event.currentTarget.scrollTop,
            height: event.currentTarget.clientHeight || window.height,
          })
        }
        style={{ flex: 1, overflowY: "auto", minHeight: 0 }}
      >
        <div style={{ height: rowCount * rowHeight, position: "relative" }}>
          {Array.from(
            { length: Math.max(0, rows.last - rows.first + 1) },
            (_, i) => rows.first + i,
          ).map((row) => (
            <div
              key={row}
              style={{
                position: "absolute",
                top: row * rowHeight,
                left: 0,
                right: 0,
                display: "flex",
                gap: LIBRARY_CARD_GAP,
              }}
            >
              {items.slice(row * grid.columns, (row + 1) * grid.columns).map((item) => (
                <WorkoutCard
                  key={item.versionId}
                  item={item}
                  source={source}
                  singleColumn={single}
                  maxWidth={grid.cardWidth}
                  onPress={() => onOpen(item.versionId)}
                />
              ))}
            </div>
          ))}
        </div>
      </div>
    );

  return (
    <View style={[styles.screen, grid.split && styles.split]}>
      {controls}
      <View style={styles.gridPane}>{gridBody}</View>
      <FilterSheet count={items.length} filters={filters} dispatch={dispatch} />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1, padding: 16, gap: 16, maxWidth: 1120, width: "100%", alignSelf: "center" },
  split: { flexDirection: "row" },
  controls: { gap: 12 },
  titleRow: { flexDirection: "row", alignItems: "center", gap: 8 },
  grow: { flex: 1 },
  search: {
    flexDirection: "row",
    alignItems: "center",
    gap: 8,
    borderWidth: 1,
    borderRadius: 999,
    paddingHorizontal: 12,
    minHeight: 48,
  },
  input: { flex: 1, minHeight: 40, fontSize: 16 },
  filterButton: { flexDirection: "row", alignItems: "center", gap: 4, padding: 8 },
  badge: {
    minWidth: 20,
    height: 20,
    borderRadius: 10,
    alignItems: "center",
    justifyContent: "center",
  },
  banner: {
    flexDirection: "row",
    alignItems: "center",
    gap: 12,
    minHeight: 56,
    borderRadius: 18,
    padding: 12,
  },
  bannerText: { flex: 1 },
  chips: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  gridPane: { flex: 1, minHeight: 0, minWidth: 0 },
  empty: { gap: 12, alignItems: "flex-start", padding: 16 },
  card: { padding: 13, gap: 8 },
  cardHead: { flexDirection: "row", alignItems: "center", justifyContent: "space-between" },
  duration: { fontSize: 18, lineHeight: 24, fontVariant: ["tabular-nums"] },
  bars: { borderBottomWidth: 1, paddingBottom: 4 },
  name: { fontSize: 16, lineHeight: 21 },
  meta: { gap: 4 },
  metaLine: { flexDirection: "row", gap: 12, alignItems: "center", flexWrap: "wrap" },
  zone: { flexDirection: "row", alignItems: "center", gap: 6 },
  sheetLayer: {
    position: "fixed",
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    justifyContent: "flex-end",
    alignItems: "center",
    zIndex: 20,
  },
  scrim: { position: "absolute", top: 0, left: 0, right: 0, bottom: 0 },
  sheet: {
    width: "100%",
    maxWidth: 620,
    borderTopLeftRadius: 22,
    borderTopRightRadius: 22,
    padding: 20,
    gap: 12,
  },
  sheetHead: { flexDirection: "row", alignItems: "center", gap: 8 },
});

import { useEffect, useState } from "react";
import { Keyboard, Pressable, ScrollView, StyleSheet, View } from "react-native-web";
import type { FtpRecord } from "@corvanta/domain";
import { APP_VERSION, nativeIdentity } from "../../config/identity";
import { getRuntimeConfig } from "../../config/runtime";
import { useRiderStore } from "../../rider/hooks";
import type { ProfilePatch, RiderStoreState } from "../../rider/riderStore";
import { saveProfile, setManualFtp } from "../../rider/store";
import { sortFtpRecordsNewestFirst } from "../../rider/ftp";
import { INTERFACE_LOCALES } from "../../strings/locale";
import { useInterfaceLocale, useStrings } from "../../strings/index";
import type { StringTable } from "../../strings/table";
import { dateLocaleTag } from "../../theme/format";
import { useTheme } from "../../theme/scope";
import { ABSENT_FIGURE, Fills, FontFamily, MaxContentWidth, Radius } from "../../theme/tokens";
import { ActionButton, Chip } from "../../ui/buttons";
import { TextField } from "../../ui/fields";
import { AppIcon } from "../../ui/icons";
import { Contours } from "../../ui/illustrations";
import { Section, Surface, TabScreen } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { ThemeScope } from "../../theme/scope";
import { AccountSection } from "./AccountSection";
import { panelStyles } from "./panelStyles";
import {
  avatarLetter,
  parseFtpEntry,
  storeFailureText,
  type FtpEntry,
  type SettingsSection,
} from "./rules";
import { SettingsRow } from "./SettingsRow";
import { StoreFailureCard } from "./StoreFailureCard";
import { useSectionScroll } from "./useSectionScroll";

type Ready = Extract<RiderStoreState, { kind: "ready" }>;
type Saving = "ftp" | "profile" | null;

const UNIT_SYSTEMS = ["metric", "imperial"] as const;

function recordDate(record: FtpRecord, locale: ReturnType<typeof useInterfaceLocale>): string {
  return new Date(record.recordedAt).toLocaleDateString(dateLocaleTag(locale));
}

function sourceLabel(record: FtpRecord, strings: StringTable): string {
  return record.source === "manual"
    ? strings.settings.ftpSourceManual
    : strings.settings.ftpSourceAssessment;
}

/** The hero block of the FTP section: name, FTP and the current record's date and source. */
export function ProfileSummary({
  displayName,
  ftpWatts,
  ftpMeta,
}: {
  displayName: string;
  ftpWatts: number | null;
  ftpMeta: string | null;
}) {
  const strings = useStrings();
  const palette = useTheme();
  const letter = avatarLetter(displayName);
  return (
    <View style={[styles.hero, Fills.hero]}>
      <Contours />
      <ThemeScope scope="ride">
        <View style={styles.heroText}>
          {displayName.trim() === "" ? null : (
            <ThemedText variant="subtitle">{displayName}</ThemedText>
          )}
          <ThemedText variant="smallBold" themeColor="textSecondary">
            {strings.settings.ftpHeroTitle}
          </ThemedText>
          {ftpWatts === null ? (
            <ThemedText style={styles.noFtp}>{strings.settings.noFtp}</ThemedText>
          ) : (
            <ThemedText style={styles.ftp}>{strings.units.watts(ftpWatts)}</ThemedText>
          )}
          {ftpMeta === null ? null : (
            <ThemedText variant="small" themeColor="textSecondary">
              {ftpMeta}
            </ThemedText>
          )}
        </View>
        <View aria-hidden style={[styles.avatar, { borderColor: palette.onBrand }]}>
          {letter === null ? (
            <AppIcon name="ride" size={26} color={palette.accent} />
          ) : (
            <ThemedText style={styles.avatarLetter}>{letter}</ThemedText>
          )}
        </View>
      </ThemeScope>
    </View>
  );
}

function FtpSection({
  ready,
  saving,
  setSaving,
}: {
  ready: Ready;
  saving: Saving;
  setSaving: (saving: Saving) => void;
}) {
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const palette = useTheme();
  const [input, setInput] = useState("");
  const [rejection, setRejection] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Extract<FtpEntry, { kind: "confirm" }> | null>(null);
  const [historyOpen, setHistoryOpen] = useState(false);
  const current = ready.currentFtp;
  const records = sortFtpRecordsNewestFirst(ready.ftpRecords);

  const save = async (watts: number) => {
    setSaving("ftp");
    const result = await setManualFtp(watts);
    setSaving(null);
    if (result.ok) {
      setInput("");
      setRejection(null);
      setFailure(null);
      setConfirm(null);
    } else if (!(result.failure.kind === "conflict" && result.failure.document === "ftp-records")) {
      setFailure(storeFailureText(result.failure, strings));
    }
  };
  const submit = () => {
    Keyboard.dismiss();
    const entry = parseFtpEntry(input, current?.watts ?? null);
    if (entry.kind === "reject") setRejection(strings.settings.ftpReject[entry.reason]);
    else if (entry.kind === "confirm") setConfirm(entry);
    else void save(entry.watts);
  };

  return (
    <Surface radius="hero" style={styles.ftpSurface}>
      <ProfileSummary
        displayName={ready.profile?.displayName ?? ""}
        ftpWatts={current?.watts ?? null}
        ftpMeta={
          current === null
            ? null
            : `${recordDate(current, locale)} · ${sourceLabel(current, strings)}`
        }
      />
      <View style={styles.editor}>
        <ThemedText variant="smallBold">{strings.settings.ftpInputLabel}</ThemedText>
        <TextField
          label={strings.settings.ftpInputLabel}
          inputMode="numeric"
          value={input}
          editable={saving === null}
          onChangeText={(text) => {
            setInput(text);
            setRejection(null);
            setFailure(null);
            setConfirm(null);
          }}
          onSubmitEditing={submit}
        />
        <ActionButton
          label={strings.settings.saveFtp}
          disabled={saving !== null || input.trim() === "" || confirm !== null}
          onPress={submit}
        />
        {rejection === null ? null : (
          <ThemedText role="alert" themeColor="danger">
            {rejection}
          </ThemedText>
        )}
        {confirm === null ? null : (
          <View style={[panelStyles.panel, { backgroundColor: palette.backgroundSelected }]}>
            <ThemedText>
              <ThemedText
                style={styles.bold}
              >{`${strings.units.watts(confirm.watts)} · `}</ThemedText>
              {strings.settings.ftpConfirm[confirm.reason]}
            </ThemedText>
            <View style={panelStyles.buttonRow}>
              <ActionButton
                label={strings.settings.confirm}
                disabled={saving !== null}
                onPress={() => void save(confirm.watts)}
              />
              <ActionButton
                tone="secondary"
                label={strings.settings.cancel}
                onPress={() => setConfirm(null)}
              />
            </View>
          </View>
        )}
        {failure === null ? null : (
          <ThemedText role="alert" themeColor="danger">
            {failure}
          </ThemedText>
        )}
      </View>
      {records.length === 0 ? null : (
        <View style={[styles.history, { borderTopColor: palette.border }]}>
          <Pressable
            role="button"
            aria-expanded={historyOpen}
            onPress={() => setHistoryOpen((open) => !open)}
            style={styles.historyToggle}
          >
            <AppIcon name="history" size={20} color={palette.text} />
            <ThemedText variant="smallBold" style={styles.grow}>
              {`${strings.settings.history} · ${records.length}`}
            </ThemedText>
            <AppIcon name={historyOpen ? "collapse" : "expand"} size={20} color={palette.text} />
          </Pressable>
          {historyOpen
            ? records.map((record) => {
                const isCurrent = record.id === current?.id;
                const line = `${strings.units.watts(record.watts)} · ${recordDate(record, locale)} · ${sourceLabel(record, strings)}${isCurrent ? ` · ${strings.settings.current}` : ""}`;
                return (
                  <ThemedText key={record.id} variant={isCurrent ? "smallBold" : "small"}>
                    {line}
                  </ThemedText>
                );
              })
            : null}
        </View>
      )}
    </Surface>
  );
}

/** One chip per option, the chosen one selected. */
function ChoiceRow<O extends string>({
  options,
  names,
  chosen,
  disabled,
  onChoose,
}: {
  options: readonly O[];
  names: Readonly<Record<O, string>>;
  chosen: O;
  disabled: boolean;
  onChoose: (option: O) => void;
}) {
  return (
    <View style={panelStyles.buttonRow}>
      {options.map((option) => (
        <Chip
          key={option}
          label={names[option]}
          selected={option === chosen}
          disabled={disabled}
          onPress={() => onChoose(option)}
        />
      ))}
    </View>
  );
}

function PreferencesSection({
  ready,
  saving,
  setSaving,
}: {
  ready: Ready;
  saving: Saving;
  setSaving: (saving: Saving) => void;
}) {
  const strings = useStrings();
  const stored = ready.profile?.displayName ?? "";
  const locale = ready.profile?.interfaceLocale ?? "es-MX";
  const units = ready.profile?.unitSystem ?? "metric";
  const [name, setName] = useState(stored);
  const [touched, setTouched] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    if (!touched) setName(stored);
  }, [stored, touched]);

  const save = async (patch: ProfilePatch, after?: () => void) => {
    setSaving("profile");
    setFailure(null);
    const result = await saveProfile(patch);
    setSaving(null);
    if (result.ok) after?.();
    else setFailure(storeFailureText(result.failure, strings));
  };
  const editable = saving === null;

  return (
    <Section title={strings.settings.profile}>
      <ThemedText variant="smallBold">{strings.settings.displayName}</ThemedText>
      <TextField
        label={strings.settings.displayName}
        placeholder={strings.settings.displayNamePlaceholder}
        value={name}
        editable={editable}
        onChangeText={(text) => {
          setName(text);
          setTouched(true);
        }}
      />
      {name !== stored ? (
        <ActionButton
          label={strings.settings.save}
          disabled={!editable}
          onPress={() => {
            const trimmed = name.trim();
            void save({ displayName: trimmed === "" ? null : trimmed }, () => setTouched(false));
          }}
        />
      ) : null}
      <ThemedText variant="smallBold">{strings.settings.locale}</ThemedText>
      <ChoiceRow
        options={INTERFACE_LOCALES}
        names={strings.settings.localeNames}
        chosen={locale}
        disabled={!editable}
        onChoose={(option) => void save({ interfaceLocale: option })}
      />
      <ThemedText variant="smallBold">{strings.settings.units}</ThemedText>
      <ChoiceRow
        options={UNIT_SYSTEMS}
        names={strings.settings.unitNames}
        chosen={units}
        disabled={!editable}
        onChoose={(option) => void save({ unitSystem: option })}
      />
      {failure === null ? null : (
        <ThemedText role="alert" themeColor="danger">
          {failure}
        </ThemedText>
      )}
    </Section>
  );
}

export interface SettingsScreenProps {
  /** The section to scroll to, from the route's query. */
  section: SettingsSection | null;
  /** Changes with every navigation to the screen, so that each one carrying a section scrolls again. */
  navigationKey: string;
}

/** The Profile tab: FTP, preferences, account, safety, about and local data. */
export function SettingsScreen({ section, navigationKey }: SettingsScreenProps) {
  const strings = useStrings();
  const rider = useRiderStore();
  const [saving, setSaving] = useState<Saving>(null);
  const scroll = useSectionScroll<SettingsSection>(section, 16, navigationKey);
  const [config] = useState(getRuntimeConfig);
  const identity = nativeIdentity();

  return (
    <TabScreen>
      <ScrollView
        ref={scroll.scrollRef}
        onContentSizeChange={scroll.onContentSizeChange}
        contentContainerStyle={styles.scroll}
      >
        <View style={styles.column}>
          <ThemedText variant="title" role="heading" aria-level={1}>
            {strings.settings.title}
          </ThemedText>
          {rider.kind === "loading" ? <ThemedText>{strings.settings.loading}</ThemedText> : null}
          {rider.kind === "failed" ? (
            <View onLayout={scroll.onSectionLayout("local-data")}>
              <Section title={strings.settings.localData}>
                <StoreFailureCard state={rider} />
              </Section>
            </View>
          ) : null}
          {rider.kind === "ready" ? (
            <>
              <View onLayout={scroll.onSectionLayout("ftp")}>
                <FtpSection ready={rider} saving={saving} setSaving={setSaving} />
              </View>
              <PreferencesSection ready={rider} saving={saving} setSaving={setSaving} />
              <AccountSection />
              <View onLayout={scroll.onSectionLayout("safety")}>
                <Section title={strings.settings.safetyTitle}>
                  {strings.settings.safety.map((paragraph) => (
                    <ThemedText key={paragraph} variant="small">
                      {paragraph}
                    </ThemedText>
                  ))}
                </Section>
              </View>
              <Section title={strings.settings.about}>
                <SettingsRow label={strings.settings.appName} value={identity.name} />
                <SettingsRow
                  label={strings.settings.version}
                  value={APP_VERSION || ABSENT_FIGURE}
                />
                <SettingsRow label={strings.settings.variant} value={config.variant} />
                <SettingsRow label={strings.settings.environment} value={config.environment} />
                <SettingsRow
                  label={strings.settings.releaseChannel}
                  value={config.releaseChannel}
                />
                <SettingsRow label={strings.settings.nativeId} value={identity.nativeId} code />
                <SettingsRow label={strings.settings.policyVersion} value={config.policyVersion} />
              </Section>
              <View onLayout={scroll.onSectionLayout("local-data")}>
                <Section title={strings.settings.localData}>
                  <SettingsRow
                    label={strings.settings.partition}
                    value={rider.partition.partitionId}
                    code
                  />
                  <SettingsRow
                    label={strings.settings.ftpRecordCount}
                    value={String(rider.ftpRecords.length)}
                  />
                  <SettingsRow
                    label={strings.settings.recordingPending}
                    value={rider.recordingPending ? strings.settings.yes : strings.settings.no}
                  />
                </Section>
              </View>
            </>
          ) : null}
        </View>
      </ScrollView>
    </TabScreen>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 24 },
  column: { width: "100%", maxWidth: MaxContentWidth, alignSelf: "center", gap: 16 },
  ftpSurface: { overflow: "hidden" },
  hero: {
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-between",
    padding: 20,
    gap: 16,
    position: "relative",
    overflow: "hidden",
    borderTopLeftRadius: Radius.hero,
    borderTopRightRadius: Radius.hero,
  },
  heroText: { gap: 4, flexShrink: 1 },
  ftp: { fontFamily: FontFamily.extraBold, fontSize: 40, lineHeight: 46, color: "#FFFFFF" },
  noFtp: { fontFamily: FontFamily.bold, fontSize: 22, lineHeight: 28, color: "#FFFFFF" },
  avatar: {
    width: 54,
    height: 54,
    borderRadius: 27,
    borderWidth: 1,
    alignItems: "center",
    justifyContent: "center",
  },
  avatarLetter: { fontFamily: FontFamily.bold, fontSize: 22, color: "#FFFFFF" },
  editor: { padding: 16, gap: 8 },
  bold: { fontFamily: FontFamily.bold },
  history: { borderTopWidth: 1, padding: 16, gap: 6 },
  historyToggle: { flexDirection: "row", alignItems: "center", gap: 8, minHeight: 44 },
  grow: { flex: 1 },
});

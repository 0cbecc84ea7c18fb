import { useState } from "react";
import { ScrollView, StyleSheet, View } from "react-native-web";
import { useStrings } from "../../strings/index";
import { useTheme } from "../../theme/scope";
import { formatTarget } from "../../theme/format";
import {
  ActionButton,
  AppIcon,
  Card,
  CenteredMessage,
  Chip,
  Choice,
  Field,
  IconButton,
  ListItem,
  Meter,
  MountainPass,
  NoticeHeading,
  Profile,
  ProfileBars,
  RideSurface,
  Row,
  Section,
  Segments,
  Sierra,
  StatGrid,
  SummitBadge,
  TextField,
  ThemedText,
  ZoneDot,
  type IconName,
} from "../index";

const PROFILE = [50, 55, 62, 70, 88, 95, 105, 118, 60, 130, 140, 55, 160, 50, 45];

const ICONS: IconName[] = [
  "home",
  "library",
  "ride",
  "profile",
  "search",
  "filters",
  "pause",
  "play",
  "mic",
];

function Controls() {
  const strings = useStrings();
  const palette = useTheme();
  const [units, setUnits] = useState<"metric" | "imperial">("metric");
  const [zone, setZone] = useState(2);
  return (
    <View style={styles.column}>
      <ThemedText variant="title">{strings.cockpit.title}</ThemedText>
      <ThemedText variant="subtitle">{strings.preflight.title}</ThemedText>
      <ThemedText variant="small" themeColor="textSecondary">
        {strings.preflight.surroundings}
      </ThemedText>
      <Row>
        <ActionButton label={strings.cockpit.controls.start} />
        <ActionButton label={strings.cockpit.controls.pause} tone="secondary" />
        <ActionButton label={strings.cockpit.controls.discard} tone="danger" />
        <ActionButton label={strings.settings.save} disabled />
        <ActionButton
          label={strings.cockpit.controls.end}
          tone="secondary"
          density="compact"
          disabled
        />
      </Row>
      <ActionButton label={strings.start} stretch />
      <Row>
        {[1, 2, 3, 4].map((z) => (
          <Chip
            key={z}
            label={`Z${z}`}
            selected={zone === z}
            onPress={() => setZone(z)}
            accessory={<ZoneDot zone={z} />}
          />
        ))}
      </Row>
      <Section title={strings.results.title}>
        <StatGrid
          stats={[
            { label: strings.labels.duration, value: "45:00" },
            { label: strings.labels.tss, value: "52" },
            { label: strings.results.averagePower, value: strings.units.watts(212) },
            { label: strings.cockpit.target, value: formatTarget(225, 90) },
          ]}
        />
        <ProfileBars
          percents={PROFILE}

          ftpLine={strings.cockpit.ftpLine}
        />
      </Section>
      <Card
        title={strings.settings.profile}
        trailing={<IconButton icon="edit" label={strings.home.edit} />}
      >
        <TextField
          label={strings.settings.displayName}
          placeholder={strings.settings.displayNamePlaceholder}
        />
        <Field label={strings.settings.ftpInputLabel} defaultValue="250" />
        <Segments
          label={strings.settings.units}
          value={units}
          onChange={setUnits}
          options={[
            { value: "metric", label: strings.settings.unitNames.metric },
            { value: "imperial", label: strings.settings.unitNames.imperial },
          ]}
        />
        <Row>
          <Choice label={strings.settings.confirm} kind="primary" icon="check" />
          <Choice label={strings.settings.cancel} />
          <Choice label={strings.generated.delete} kind="danger" />
          <Choice label={strings.settings.retry} disabled />
        </Row>
        <ListItem icon="history" title={strings.history.title} detail={strings.home.rides(3)} />
        <Meter value={3} total={5} label={strings.home.goal} />
        <Profile bars={PROFILE.map((value) => ({ value }))} selected={4} />
      </Card>
      <Row>
        {ICONS.map((name) => (
          <AppIcon key={name} name={name} color={palette.brand} />
        ))}
      </Row>
    </View>
  );
}

/** Every shared control in the light scope and in the ride scope, side by side. */
export function Gallery() {
  const strings = useStrings();
  return (
    <ScrollView contentContainerStyle={styles.page}>
      <View style={styles.scopes}>
        <View style={styles.scope} testID="gallery-brisa">
          <NoticeHeading>
            <ThemedText variant="subtitle">{strings.library.starterTitle}</ThemedText>
            <ThemedText variant="small">{strings.library.starterSubtitle}</ThemedText>
          </NoticeHeading>
          <Controls />
        </View>
        <View style={styles.scope} testID="gallery-ride">
          <RideSurface style={styles.ride}>
            <Controls />
          </RideSurface>
        </View>
      </View>
      <View style={styles.art}>
        <View style={styles.artCell}>
          <Sierra />
        </View>
        <View style={styles.artCell}>
          <MountainPass />
        </View>
        <View style={styles.artCell}>
          <SummitBadge />
        </View>
      </View>
      <View style={styles.message}>
        <CenteredMessage message={strings.history.empty} illustration={<SummitBadge />} />
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  page: { padding: 24, gap: 24 },
  scopes: { flexDirection: "row", gap: 24, alignItems: "flex-start" },
  scope: { flex: 1, gap: 16 },
  ride: { borderRadius: 22, padding: 16 },
  column: { gap: 16 },
  art: { flexDirection: "row", gap: 16, alignItems: "center" },
  artCell: { flex: 1 },
  message: { height: 320 },
});

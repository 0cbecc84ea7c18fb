import { useEffect, useState, type ReactNode } from "react";
import {
  ScrollView,
  StyleSheet,
  View,
  useWindowDimensions,
  type LayoutEvent,
} from "react-native-web";
import { readReview } from "../../finalizer/review";
import { done, type ProgramRide } from "../../program/calendar";
import { dateKey } from "../../program/dates";
import type { LocalOptions } from "../../program/options";
import type { Reviews, ReviewDigest } from "../../program/plan";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { ActionButton, IconButton } from "../../ui/buttons";
import type { IconName } from "../../ui/icons";
import { ListItem } from "../../ui/compact";
import { useCopy, type CopyPick } from "../../ui/copy";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { Calendar } from "./Calendar";
import { Challenges } from "./Challenges";
import { Coach, Usage } from "./Coach";
import type { StudioCoachPorts } from "./coachPorts";
import { Editor, type EditorWorkouts } from "./Editor";
import { Exchange } from "./Exchange";
import { Favorites } from "./Favorites";
import { Group } from "./Group";
import { Plan } from "./Plan";
import { Progress } from "./Progress";
import { preflightPath, type StudioPorts, type StudioSource } from "./ports";
import type { PresencePorts } from "./Presence";

type Item =
  | "calendar"
  | "plan"
  | "progress"
  | "favorites"
  | "coach"
  | "usage"
  | "challenges"
  | "editor"
  | "route"
  | "exchange"
  | "group";

const SHORTCUTS: readonly Item[] = ["calendar", "plan", "progress", "favorites"];
const GROUPS: readonly { readonly title: [string, string]; readonly items: readonly Item[] }[] = [
  { title: ["Entrenar", "Train"], items: ["editor", "route", "group"] },
  { title: ["Personalizar", "Customize"], items: ["coach", "usage", "challenges", "exchange"] },
  { title: ["Accesos de inicio", "Home shortcuts"], items: SHORTCUTS },
];
const WITH_REVIEWS: ReadonlySet<Item> = new Set(["plan", "progress", "coach"]);
const SHEET_WIDTH = 760;
const SHORTCUT_MIN_WIDTH = 82;

const TITLES = {
  calendar: [
    ["Calendario", "Calendar"],
    ["Sesiones y descansos", "Sessions and rest days"],
  ],
  plan: [
    ["Plan", "Plan"],
    ["Meta y disponibilidad", "Goal and availability"],
  ],
  progress: [
    ["Progreso", "Progress"],
    ["Minutos, carga y récords", "Minutes, load and records"],
  ],
  favorites: [
    ["Favoritos", "Favorites"],
    ["Tus colecciones", "Your collections"],
  ],
  coach: [
    ["Coach", "Coach"],
    ["Voz, memoria y avisos", "Voice, memory and cues"],
  ],
  usage: [
    ["Consumo", "Usage"],
    ["Usos de IA de tu cuenta", "Your account's AI uses"],
  ],
  challenges: [
    ["Retos", "Challenges"],
    ["Constancia de 30 días", "30-day consistency"],
  ],
  editor: [
    ["Editor de intervalos", "Interval editor"],
    ["Bloques a tu medida", "Blocks of your own"],
  ],
  route: [
    ["Ruta GPX", "GPX route"],
    ["Pendientes de una ruta", "Grades from a route"],
  ],
  exchange: [
    ["Integraciones", "Integrations"],
    ["Archivos y calendario", "Files and calendar"],
  ],
  group: [
    ["Salida en grupo", "Group ride"],
    ["Código de invitación", "Invitation code"],
  ],
} as const satisfies {
  [I in Item]: readonly [readonly [string, string], readonly [string, string]];
};

const ICONS = {
  calendar: "calendar",
  plan: "plan",
  progress: "progress",
  favorites: "favorite",
  coach: "mic",
  usage: "usage",
  challenges: "trophy",
  editor: "edit",
  route: "route",
  exchange: "exchange",
  group: "group",
} as const satisfies { [I in Item]: IconName };

const pair = (copy: CopyPick, [spanish, english]: readonly [string, string]) =>
  copy(spanish, english);
const title = (copy: CopyPick, item: Item) => pair(copy, TITLES[item][0]);
const detail = (copy: CopyPick, item: Item) => pair(copy, TITLES[item][1]);

/** What the hub reads of a review: its effort rating and summary figures, nothing heavier. */
function digestOf(review: Awaited<ReturnType<typeof readReview>>): ReviewDigest {
  return {
    rpe: review.rpe,
    summary:
      review.summary === null ? null : { best: review.summary.best, valid: review.summary.valid },
  };
}

/** The digests of the rides' reviews, and whether any could not be read. */
export async function readReviewDigests(
  partition: Partition,
  rides: readonly ProgramRide[],
): Promise<{ map: Reviews; missing: boolean }> {
  const read = await Promise.all(
    rides.map((ride) =>
      readReview(partition, ride.rideId).then(
        (review) => [ride.rideId, digestOf(review)] as const,
        () => null,
      ),
    ),
  );
  const found = read.filter((entry) => entry !== null);
  return { map: new Map(found), missing: found.length < read.length };
}

export type StudioProps = {
  heading: string;
  children?: ReactNode;
  partition: Partition;
  source: StudioSource;
  rides: readonly ProgramRide[];
  options: LocalOptions;
  now: Date;
  open: (path: string) => void;
  ports: StudioPorts;
  /** The coach and usage sheets' ports (`studioCoachPorts`). */
  coach: StudioCoachPorts;
  workouts: EditorWorkouts;
  desktop?: boolean;
  presence?: PresencePorts;
  /** Told whether the menu or a sheet is open, so the screen can give it the whole window. */
  onSheet?: (open: boolean) => void;
};

/** The home screen's studio pane: its shortcuts, today's booking and the hub's full-screen sheets. */
export function Studio({
  heading,
  children,
  partition,
  source,
  rides,
  options,
  now,
  open,
  ports,
  coach,
  workouts,
  desktop = true,
  presence,
  onSheet,
}: StudioProps) {
  const copy = useCopy();
  const { program, save, failed } = useProgram(partition);
  const [menu, setMenu] = useState(false);
  const [sheet, setSheet] = useState<Item | null>(null);
  const [reviews, setReviews] = useState<{ map: Reviews; missing: boolean } | null>(null);
  const today = dateKey(now);
  const { fontScale } = useWindowDimensions();
  const [rowWidth, setRowWidth] = useState<number | null>(null);
  const twoPerRow = rowWidth !== null && rowWidth / 4 < SHORTCUT_MIN_WIDTH * fontScale;
  const covering = sheet !== null || menu;
  useEffect(() => onSheet?.(covering), [onSheet, covering]);

  useEffect(() => {
    if (sheet === null || !WITH_REVIEWS.has(sheet) || reviews !== null) return;
    let live = true;
    void readReviewDigests(partition, rides).then((read) => {
      if (live) setReviews(read);
    });
    return () => {
      live = false;
    };
  }, [sheet, reviews, rides, partition]);

  const previews = source.listPreviews();
  const todays =
    program?.calendar.find((entry) => entry.day === today && !done(entry, rides)) ?? null;
  const known = todays !== null && previews.some((p) => p.versionId === todays.version);

  const body = (item: Item): ReactNode => {
    if (item === "usage") return <Usage ports={coach} coach={() => setSheet("coach")} />;
    if (program === null) {
      return (
        <ThemedText testID="studio-state">
          {failed ? copy("No se pudo leer el plan", "Plan unavailable") : "…"}
        </ThemedText>
      );
    }
    switch (item) {
      case "calendar":
        return (
          <Calendar
            program={program}
            save={save}
            source={source}
            local={options}
            rides={rides}
            today={today}
            open={open}
          />
        );
      case "plan":
        return reviews === null ? (
          <ThemedText testID="studio-state">…</ThemedText>
        ) : (
          <Plan
            program={program}
            save={save}
            source={source}
            local={options}
            rides={rides}
            reviews={reviews.map}
            today={today}
          />
        );
      case "progress":
        return reviews === null ? (
          <ThemedText testID="studio-state">…</ThemedText>
        ) : (
          <Progress
            program={program}
            rides={rides}
            reviews={reviews.map}
            today={today}
            open={open}
          />
        );
      case "favorites":
        return <Favorites program={program} source={source} open={open} />;
      case "coach":
        return reviews === null ? (
          <ThemedText testID="studio-state">…</ThemedText>
        ) : (
          <Coach
            program={program}
            save={save}
            rides={rides}
            reviews={reviews.map}
            today={today}
            now={() => new Date(ports.now())}
            partitionId={partition.partitionId}
            ports={coach}
          />
        );
      case "challenges":
        return <Challenges program={program} save={save} rides={rides} today={today} />;
      case "editor":
      case "route":
        return (
          <Editor
            key={item}
            saveProgram={save}
            route={item === "route"}
            workouts={workouts}
            files={ports.files}
          />
        );
      case "exchange":
        return (
          <Exchange
            program={program}
            save={save}
            rides={rides}
            source={source}
            today={today}
            ports={ports}
          />
        );
      case "group":
        return (
          <Group source={source} local={options} open={open} ports={ports} presence={presence} />
        );
    }
  };

  const menuList = (
    <View style={styles.menu}>
      {GROUPS.map((group) => (
        <Card key={group.title[1]} title={pair(copy, group.title)}>
          {group.items.map((item) => (
            <ListItem
              key={item}
              icon={ICONS[item]}
              title={title(copy, item)}
              detail={detail(copy, item)}
              onPress={() => {
                setSheet(item);
                setMenu(false);
              }}
            />
          ))}
        </Card>
      ))}
    </View>
  );

  if (sheet !== null || menu) {
    return (
      <View style={styles.overlay}>
        <View style={styles.sheetHead}>
          <IconButton
            icon="back"
            label={copy("Menú", "Menu")}
            onPress={() => {
              setSheet(null);
              setMenu(true);
            }}
          />
          <ThemedText variant="subtitle" style={styles.sheetTitle}>
            {sheet === null ? copy("Más", "More") : title(copy, sheet)}
          </ThemedText>
          <IconButton
            icon="close"
            label={copy("Cerrar", "Close")}
            onPress={() => {
              setSheet(null);
              setMenu(false);
            }}
          />
        </View>
        <ScrollView contentContainerStyle={styles.sheetBody}>
          {sheet === null ? menuList : body(sheet)}
          {sheet !== null && WITH_REVIEWS.has(sheet) && reviews?.missing ? (
            <ThemedText themeColor="textSecondary">
              {copy("Algunos resúmenes no están disponibles.", "Some reports are unavailable.")}
            </ThemedText>
          ) : null}
          {failed && program !== null ? (
            <ThemedText themeColor="danger">
              {copy("No se pudo guardar.", "Save failed.")}
            </ThemedText>
          ) : null}
        </ScrollView>
      </View>
    );
  }

  return (
    <View style={styles.pane}>
      <ThemedText variant="title">{heading}</ThemedText>
      {children}
      {todays !== null ? (
        <Card title={copy("Hoy en tu calendario", "On your calendar today")}>
          <ThemedText testID="studio-today">
            {todays.source === "rest"
              ? copy("Descanso programado", "Scheduled rest")
              : (previews.find((p) => p.versionId === todays.version)?.preview.name ??
                copy("Versión retirada", "Retired version"))}
          </ThemedText>
          {todays.source !== "rest" && known ? (
            <ActionButton
              density="compact"
              label={copy("Preparar", "Prepare")}
              onPress={() => open(preflightPath(todays.version))}
            />
          ) : null}
        </Card>
      ) : null}
      <View
        style={styles.shortcuts}
        onLayout={(event: LayoutEvent) => setRowWidth(event.nativeEvent.layout.width)}
      >
        {SHORTCUTS.map((item) => (
          <View key={item} style={twoPerRow ? styles.half : styles.quarter}>
            <ActionButton
              tone="secondary"
              label={title(copy, item)}
              onPress={() => setSheet(item)}
            />
          </View>
        ))}
      </View>
      <ActionButton tone="secondary" label={copy("Más", "More")} onPress={() => setMenu(true)} />
      {desktop ? (
        <Card title={pair(copy, GROUPS[0]!.title)}>
          {GROUPS[0]!.items.map((item) => (
            <ListItem
              key={item}
              icon={ICONS[item]}
              title={title(copy, item)}
              detail={detail(copy, item)}
              onPress={() => setSheet(item)}
            />
          ))}
        </Card>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  pane: { gap: 12 },
  shortcuts: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  half: { flexBasis: "40%", flexGrow: 1 },
  quarter: { flexBasis: "20%", flexGrow: 1 },
  overlay: { flex: 1, alignSelf: "center", width: "100%", maxWidth: SHEET_WIDTH, gap: 8 },
  sheetHead: { flexDirection: "row", alignItems: "center", gap: 8 },
  sheetTitle: { flex: 1 },
  sheetBody: { gap: 12, paddingBottom: 24 },
  menu: { gap: 12 },
});

import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import type { TrainingProgram } from "../../program/schema";
import { ActionButton, Chip } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { useKeyedLoad } from "../../ui/hooks";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { preflightPath, type StudioSource } from "./ports";

export const LIBRARY_PATH = "/library";

export type FavoritesProps = {
  program: TrainingProgram;
  source: StudioSource;
  open: (path: string) => void;
};

/** The favourites sheet: collections to filter by, each favourite's availability and its preparation. */
export function Favorites({ program, source, open }: FavoritesProps) {
  const copy = useCopy();
  const [collection, setCollection] = useState<string | null>(null);
  const local = useKeyedLoad(
    () => source.localCandidates().catch(() => new Set<string>()),
    "local",
    new Set<string>(),
    source,
  );
  const known = new Set(source.listPreviews().map((p) => p.versionId));
  const collections = [...new Set(program.favorites.map((f) => f.collection))].filter(
    (name) => name !== "",
  );
  const shown = program.favorites.filter((f) => collection === null || f.collection === collection);

  if (program.favorites.length === 0) {
    return (
      <Card title={copy("Sin favoritos", "No favorites yet")}>
        <ThemedText>
          {copy(
            "Guarda entrenamientos como favoritos desde la biblioteca.",
            "Save workouts as favorites from the library.",
          )}
        </ThemedText>
        <ActionButton
          tone="secondary"
          label={copy("Ir a la biblioteca", "Go to library")}
          onPress={() => open(LIBRARY_PATH)}
        />
      </Card>
    );
  }
  return (
    <View style={styles.sheet}>
      <View style={styles.row}>
        <Chip
          label={copy("Todos", "All")}
          selected={collection === null}
          onPress={() => setCollection(null)}
        />
        {collections.map((name) => (
          <Chip
            key={name}
            label={name}
            selected={collection === name}
            onPress={() => setCollection(name)}
          />
        ))}
      </View>
      {shown.map((favorite) => {
        const isKnown = known.has(favorite.version);
        const state = !isKnown
          ? copy(
              "Versión retirada. La referencia se conserva.",
              "Retired version. Reference retained.",
            )
          : local.state === null
            ? "…"
            : local.state.has(favorite.version)
              ? copy("Disponible sin conexión", "Available offline")
              : copy("Descarga pendiente de verificar", "Download not verified");
        return (
          <Card key={favorite.version} title={favorite.name}>
            {favorite.collection !== "" ? (
              <ThemedText variant="small" themeColor="textSecondary">
                {favorite.collection}
              </ThemedText>
            ) : null}
            <ThemedText testID={`favorite-state-${favorite.version}`}>{state}</ThemedText>
            {isKnown ? (
              <ActionButton
                density="compact"
                label={copy("Preparar", "Prepare")}
                onPress={() => open(preflightPath(favorite.version))}
              />
            ) : null}
          </Card>
        );
      })}
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
});

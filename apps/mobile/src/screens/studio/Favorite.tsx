import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { ActionButton } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { ThemedText } from "../../ui/text";

const COLLECTION_MAX = 48;

export type FavoriteProps = { partition: Partition; version: string; name: string };

/** Toggles a workout version's favourite and edits the collection it is filed under. */
export function Favorite({ partition, version, name }: FavoriteProps) {
  const copy = useCopy();
  const { program, save, failed } = useProgram(partition);
  const favorite = program?.favorites.find((f) => f.version === version) ?? null;
  const [collection, setCollection] = useState<string | null>(null);

  const toggle = () =>
    void save((current) => ({
      ...current,
      favorites: current.favorites.some((f) => f.version === version)
        ? current.favorites.filter((f) => f.version !== version)
        : [...current.favorites, { version, name, collection: "" }],
    }));

  const saveCollection = async (text: string) => {
    const saved = await save((current) => ({
      ...current,
      favorites: current.favorites.map((f) =>
        f.version === version ? { ...f, collection: text.trim() } : f,
      ),
    }));
    if (saved) setCollection(null);
  };

  if (program === null) return null;
  return (
    <View style={styles.block}>
      <ActionButton
        tone={favorite === null ? "secondary" : "primary"}
        density="compact"
        label={
          favorite === null
            ? copy("Guardar favorito", "Add favorite")
            : copy("Favorito", "Favorite")
        }
        onPress={toggle}
      />
      {favorite !== null ? (
        <View style={styles.row}>
          <TextField
            label={copy("Colección", "Collection")}
            value={collection ?? favorite.collection}
            maxLength={COLLECTION_MAX}
            onChangeText={setCollection}
          />
          {collection !== null ? (
            <ActionButton
              density="compact"
              label={copy("Guardar", "Save")}
              onPress={() => void saveCollection(collection)}
            />
          ) : null}
        </View>
      ) : null}
      {failed ? (
        <ThemedText themeColor="danger">{copy("No se pudo guardar.", "Save failed.")}</ThemedText>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  block: { gap: 8 },
  row: { flexDirection: "row", alignItems: "center", gap: 8 },
});

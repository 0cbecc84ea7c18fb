import { StyleSheet, View } from "react-native-web";
import { ThemedText } from "../../ui/text";

/** A label on the left and its value right-aligned, wrapping when long. */
export function SettingsRow({
  label,
  value,
  code = false,
}: {
  label: string;
  value: string;
  code?: boolean;
}) {
  return (
    <View style={styles.row}>
      <ThemedText variant="small" themeColor="textSecondary">
        {label}
      </ThemedText>
      <ThemedText variant={code ? "code" : "smallBold"} selectable style={styles.value}>
        {value}
      </ThemedText>
    </View>
  );
}

const styles = StyleSheet.create({
  row: {
    flexDirection: "row",
    flexWrap: "wrap",
    justifyContent: "space-between",
    alignItems: "center",
    gap: 8,
  },
  value: { flexShrink: 1, textAlign: "right" },
});

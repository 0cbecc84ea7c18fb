import { StyleSheet } from "react-native-web";

/** The shared look of the settings panels: a padded rounded block and a wrapping row of buttons. */
export const panelStyles = StyleSheet.create({
  panel: { gap: 8, padding: 16, borderRadius: 10 },
  buttonRow: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
});

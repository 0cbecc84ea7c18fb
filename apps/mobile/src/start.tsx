import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { Image, StyleSheet } from "react-native-web";

import { nativeIdentity } from "./config";
import { Spacing } from "./theme/tokens";
import { BRAND_MARK } from "./ui/illustrations";
import { loadFonts } from "./ui/fonts";
import { ThemedText, ThemedView } from "./ui/text";

// Resolves once the theme's fonts have loaded or one of them failed; the page then goes on with
// whatever faces it has.
function useFontsSettled(): boolean {
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    let live = true;
    void loadFonts()
      .catch(() => false)
      .then(() => {
        if (live) setSettled(true);
      });
    return () => {
      live = false;
    };
  }, []);
  return settled;
}

// The start screen shown until the application's routes are in place: the brand mark and the
// product name. Nothing is drawn before the fonts settle.
function StartScreen() {
  const settled = useFontsSettled();
  if (!settled) return null;
  const { name } = nativeIdentity();
  return (
    <ThemedView style={styles.screen}>
      <Image aria-hidden source={{ uri: BRAND_MARK }} style={styles.mark} />
      <ThemedText variant="title" role="heading" aria-level={1}>
        {name}
      </ThemedText>
    </ThemedView>
  );
}

export function mountApp(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <StartScreen />
    </StrictMode>,
  );
}

const styles = StyleSheet.create({
  screen: {
    flex: 1,
    alignItems: "center",
    justifyContent: "center",
    gap: Spacing.three,
  },
  mark: { width: 128, height: 128 },
});

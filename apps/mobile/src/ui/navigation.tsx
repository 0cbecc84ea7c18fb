import { Pressable, StyleSheet } from "react-native-web";
import { useNavigate } from "react-router";
import { useStackNavigation } from "../shell/stackNavigation";
import { useStrings } from "../strings/index";
import { useTheme } from "../theme/scope";
import { AppIcon } from "./icons";

/** Goes back in the screen's stack, else replaces the route with the fallback. */
export function StackBack({ fallback }: { fallback: string }) {
  const navigate = useNavigate();
  const stack = useStackNavigation();
  const strings = useStrings();
  const palette = useTheme();
  const goBack = () => {
    if (stack !== null) stack.back(fallback);
    else void navigate(fallback, { replace: true });
  };
  return (
    <Pressable role="button" aria-label={strings.back} onPress={goBack} style={styles.back}>
      <AppIcon name="back" size={26} color={palette.brand} />
    </Pressable>
  );
}

/** The header-left renderer of a stack whose root is `fallback`. */
export function renderStackBack(fallback: string) {
  return function HeaderBack() {
    return <StackBack fallback={fallback} />;
  };
}

const styles = StyleSheet.create({
  back: { width: 48, height: 48, alignItems: "center", justifyContent: "center" },
});

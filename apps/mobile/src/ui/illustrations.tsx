import { Image, View } from "react-native-web";
import cumbre from "../../assets/images/cumbre.svg";
import googleSignIn from "../../assets/images/google-sign-in.svg";
import puerto from "../../assets/images/puerto.svg";
import relieve from "../../assets/images/relieve.svg";
import sierra from "../../assets/images/sierra.svg";
import splashIcon from "../../assets/images/splash-icon.svg";
import { Radius } from "../theme/tokens";

export const ILLUSTRATIONS = Object.freeze({ relieve, sierra, puerto, cumbre });

/** The brand mark (1024 x 1024) and the art of the provider sign-in button. */
export const BRAND_MARK = splashIcon;
export const SIGN_IN_BUTTON_ART = googleSignIn;

/** The contours texture: right-aligned, 65 % wide, drawn behind the content. */
export function Contours() {
  return (
    <Image
      aria-hidden
      source={{ uri: relieve }}
      resizeMode="cover"
      pointerEvents="none"
      style={{
        position: "absolute",
        top: 0,
        right: 0,
        bottom: 0,
        width: "65%",
        opacity: 0.75,
      }}
    />
  );
}

export function Sierra() {
  return (
    <Image
      aria-hidden
      source={{ uri: sierra }}
      style={{ width: "100%", aspectRatio: 2.25 }}
      resizeMode="cover"
    />
  );
}

export function MountainPass() {
  return (
    <Image
      aria-hidden
      source={{ uri: puerto }}
      style={{
        width: "100%",
        aspectRatio: 1080 / 492,
        borderRadius: Radius.hero,
        overflow: "hidden",
      }}
      resizeMode="cover"
    />
  );
}

export function SummitBadge() {
  return (
    <View style={{ alignItems: "center" }}>
      <Image aria-hidden source={{ uri: cumbre }} style={{ width: 124, height: 124 }} />
    </View>
  );
}

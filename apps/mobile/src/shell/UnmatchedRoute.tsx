import { useNavigate } from "react-router";
import { useInterfaceLocale, useStrings } from "../strings/index";
import type { InterfaceLocale } from "../strings/locale";
import { ActionButton } from "../ui/buttons";
import { CenteredMessage } from "../ui/surfaces";

const TEXTS: Readonly<Record<InterfaceLocale, { heading: string; message: string }>> = {
  "es-MX": { heading: "Página no encontrada", message: "Esta dirección no existe en Corvanta." },
  en: { heading: "Page not found", message: "This address doesn't exist in Corvanta." },
};

/** The screen of an address no route file matches, with a way home. */
export function UnmatchedRoute() {
  const strings = useStrings();
  const texts = TEXTS[useInterfaceLocale()];
  const navigate = useNavigate();
  return (
    <CenteredMessage
      heading={texts.heading}
      message={texts.message}
      actions={
        <ActionButton
          label={strings.tabs.home}
          onPress={() => void navigate("/", { replace: true })}
        />
      }
    />
  );
}

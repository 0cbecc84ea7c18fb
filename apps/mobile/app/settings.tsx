import { useLocation, useSearchParams } from "react-router";
import { parseSettingsSection } from "../src/screens/settings/rules";
import { SettingsScreen } from "../src/screens/settings/SettingsScreen";

export default function SettingsRoute() {
  const [params] = useSearchParams();
  const { key } = useLocation();
  return (
    <SettingsScreen section={parseSettingsSection(params.get("section"))} navigationKey={key} />
  );
}

import type { CSSProperties, ReactNode } from "react";
import { ScreenFocusProvider } from "../ui/hooks";

const shown: CSSProperties = {
  position: "absolute",
  inset: 0,
  display: "flex",
  flexDirection: "column",
};
const kept: CSSProperties = { ...shown, visibility: "hidden", pointerEvents: "none" };

/** A screen that stays mounted while another covers it: hidden, inert and unfocused, its scroll and inputs kept. */
export function KeptScreen({ focused, children }: { focused: boolean; children?: ReactNode }) {
  return (
    <div style={focused ? shown : kept} inert={!focused} aria-hidden={focused ? undefined : true}>
      <ScreenFocusProvider focused={focused}>{children}</ScreenFocusProvider>
    </div>
  );
}

import { useWindowDimensions } from "react-native-web";
import { classifyLayoutWidth, type LayoutClass } from "../theme/layout";
import { tabBarReserve } from "../theme/tokens";

export function useLayoutClass(): LayoutClass {
  return classifyLayoutWidth(useWindowDimensions().width);
}

/** Bottom space kept free for the tab bar: none on the desktop, where the bar is at the top. */
export function useTabBarReserve(): number {
  return tabBarReserve;
}

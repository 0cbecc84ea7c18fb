export type ThemeScopeName = "brisa" | "ride";

export type Palette = {
  readonly text: string;
  readonly textSecondary: string;
  readonly background: string;
  readonly backgroundElement: string;
  readonly backgroundSelected: string;
  readonly border: string;
  readonly accent: string;
  readonly onAccent: string;
  readonly brand: string;
  readonly brandSoft: string;
  readonly onBrand: string;
  readonly danger: string;
  readonly success: string;
  readonly warning: string;
  readonly scrim: string;
};

export type PaletteKey = keyof Palette;

export const BRAND_COLOR = "#14698F";

export const Colors: Readonly<Record<ThemeScopeName, Palette>> = Object.freeze({
  brisa: Object.freeze({
    text: "#0B2433",
    textSecondary: "#48616C",
    background: "#F0F6F5",
    backgroundElement: "#FFFFFF",
    backgroundSelected: "#D3EEF4",
    border: "#D9E7E8",
    accent: "#E4F56A",
    onAccent: "#0F1B2D",
    brand: BRAND_COLOR,
    brandSoft: "#D3EEF4",
    onBrand: "#FFFFFF",
    danger: "#B4234A",
    success: "#116A51",
    warning: "#855B12",
    scrim: "rgba(15,27,45,0.35)",
  }),
  ride: Object.freeze({
    text: "#FFFFFF",
    textSecondary: "#D3EEF5",
    background: "#07384C",
    backgroundElement: "rgba(255,255,255,0.10)",
    backgroundSelected: "rgba(255,255,255,0.10)",
    border: "rgba(255,255,255,0.22)",
    accent: "#E4F56A",
    onAccent: "#0F1B2D",
    brand: "#7FE0F0",
    brandSoft: "rgba(255,255,255,0.16)",
    onBrand: "#0F1B2D",
    danger: "#FFD6DC",
    success: "#9FF0C4",
    warning: "#FBE36B",
    scrim: "rgba(0,0,0,0.45)",
  }),
});

/** A background colour with a gradient drawn over it. */
export type Fill = { readonly backgroundColor: string; readonly backgroundImage: string };

export const Fills = Object.freeze({
  hero: {
    backgroundColor: Colors.brisa.brand,
    backgroundImage: "linear-gradient(115deg, #073749 0%, #09516B 63%, #0F6A84 100%)",
  },
  ride: {
    backgroundColor: Colors.ride.background,
    backgroundImage: "linear-gradient(180deg, #094C65 0%, #07384C 50%, #052736 100%)",
  },
  accent: {
    backgroundColor: Colors.brisa.accent,
    backgroundImage: "linear-gradient(135deg, #EAF87C 0%, #D4EE4F 100%)",
  },
} satisfies Record<string, Fill>);

export const Shadows = Object.freeze({
  card: "0px 2px 5px rgba(7,55,73,0.035)",
  floating: "0px 6px 24px rgba(7,55,73,0.14)",
  hero: "0px 5px 12px rgba(7,55,73,0.10)",
  accent: "0px 3px 6px rgba(52,78,13,0.12)",
});

export const Radius = Object.freeze({ tile: 12, card: 18, hero: 22, pill: 999 });
export type RadiusKey = keyof typeof Radius;

export const Spacing = Object.freeze({
  half: 2,
  one: 4,
  two: 8,
  three: 16,
  four: 24,
  five: 32,
  six: 64,
});

export const FontFamily = Object.freeze({
  regular: "Lexend_400Regular",
  semiBold: "Lexend_600SemiBold",
  bold: "Lexend_700Bold",
  extraBold: "Lexend_800ExtraBold",
});

export const Fonts = Object.freeze({ mono: "var(--font-mono)" });

/** The face of the provider sign-in button; a Lexend face stands in for the provider's own font. */
export const SIGN_IN_BUTTON_FONT = "GoogleSansMedium";

export const ICON_FONT = "Material Symbols Outlined";

export const PressFeedback = Object.freeze({ pressedScale: 0.97 });

/** The desktop tab bar sits at the top of the window: nothing is reserved at the bottom. */
export const tabBarReserve = 0;
export const BottomTabInset = 0;

export const MaxContentWidth = 1120;

export const WIDE_LAYOUT_MIN_WIDTH = 600;

export const ABSENT_FIGURE = "\u2014";

export const ZONE_PALETTE: readonly string[] = Object.freeze([
  "#8ea3b7",
  "#4e9f6f",
  "#58a6ff",
  "#f2c14e",
  "#f08a4b",
  "#e45756",
  "#9b5de5",
]);

export const RIDE_ZONE_PALETTE: readonly string[] = Object.freeze([
  "#B9C8D6",
  "#7FD9A4",
  "#96CAFF",
  "#F2C14E",
  "#FFB684",
  "#FFA9A7",
  "#D4BCFF",
]);

/** The colour of zone 1 to 7; zones outside that range take the nearest end. */
export function zoneColor(zone: number, palette: readonly string[] = ZONE_PALETTE): string {
  const index = Math.min(6, Math.max(0, Math.round(zone) - 1));
  return palette[Number.isFinite(index) ? index : 0] ?? "";
}

export type TextVariant =
  "default" | "title" | "subtitle" | "small" | "smallBold" | "link" | "linkPrimary" | "code";

export type TypeStyle = {
  readonly fontFamily: string;
  readonly fontSize: number;
  readonly lineHeight?: number;
  readonly letterSpacing?: number;
  readonly fontWeight?: "500";
};

export const TypeScale: Readonly<Record<TextVariant, TypeStyle>> = Object.freeze({
  default: { fontFamily: FontFamily.regular, fontSize: 16, lineHeight: 24 },
  title: { fontFamily: FontFamily.extraBold, fontSize: 32, lineHeight: 38, letterSpacing: -1.1 },
  subtitle: { fontFamily: FontFamily.bold, fontSize: 24, lineHeight: 30, letterSpacing: -0.65 },
  small: { fontFamily: FontFamily.regular, fontSize: 14, lineHeight: 20 },
  smallBold: { fontFamily: FontFamily.semiBold, fontSize: 14, lineHeight: 20 },
  link: { fontFamily: FontFamily.semiBold, fontSize: 14, lineHeight: 30 },
  linkPrimary: { fontFamily: FontFamily.semiBold, fontSize: 14, lineHeight: 30 },
  code: { fontFamily: Fonts.mono, fontSize: 12, fontWeight: "500" },
});

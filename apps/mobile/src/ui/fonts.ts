import "@material-symbols/font-400/outlined.css";
import lexend400 from "@fontsource/lexend/files/lexend-latin-400-normal.woff2?url";
import lexend500 from "@fontsource/lexend/files/lexend-latin-500-normal.woff2?url";
import lexend600 from "@fontsource/lexend/files/lexend-latin-600-normal.woff2?url";
import lexend700 from "@fontsource/lexend/files/lexend-latin-700-normal.woff2?url";
import lexend800 from "@fontsource/lexend/files/lexend-latin-800-normal.woff2?url";
import { FontFamily, SIGN_IN_BUTTON_FONT } from "../theme/tokens";

/** Each family name of the theme with the bundled file that provides it. */
export const FONT_FILES: readonly (readonly [string, string])[] = [
  [FontFamily.regular, lexend400],
  [FontFamily.semiBold, lexend600],
  [FontFamily.bold, lexend700],
  [FontFamily.extraBold, lexend800],
  [SIGN_IN_BUTTON_FONT, lexend500],
];

/** Registers the theme's faces with the page and resolves once all are loaded (true) or one failed. */
export async function loadFonts(fonts: FontFaceSet = document.fonts): Promise<boolean> {
  const faces = FONT_FILES.map(([family, url]) => new FontFace(family, `url(${url})`));
  for (const face of faces) fonts.add(face);
  const results = await Promise.allSettled([
    ...faces.map((face) => face.load()),
    fonts.load('22px "Material Symbols Outlined"', "home"),
  ]);
  return results.every((result) => result.status === "fulfilled");
}

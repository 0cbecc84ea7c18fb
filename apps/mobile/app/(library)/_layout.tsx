import { LibraryStackLayout } from "../../src/shell/StackLayout";

export default LibraryStackLayout;

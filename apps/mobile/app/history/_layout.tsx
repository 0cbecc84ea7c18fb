import { HistoryStackLayout } from "../../src/shell/StackLayout";

export default HistoryStackLayout;

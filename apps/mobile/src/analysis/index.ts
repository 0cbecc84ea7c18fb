export { analysisInput, interpret } from "./analysis";
export type {
  AnalysisFailure,
  AnalysisInput,
  AnalysisResult,
  AnalysisTexts,
  InterpretRequest,
} from "./analysis";
export { AnalysisRequest } from "./AnalysisRequest";
export type { AnalysisRequestPorts, AnalysisRequestProps, ConfirmAlert } from "./AnalysisRequest";
export { ANALYSIS_STRINGS } from "./texts";
export type { AnalysisStrings } from "./texts";
export { analysisRequestPorts, confirmWithAlert } from "./current";

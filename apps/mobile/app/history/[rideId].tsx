import { ResultsPage } from "../../src/screens/results/resultsPage";

export default ResultsPage;

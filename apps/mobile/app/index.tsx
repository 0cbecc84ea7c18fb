import { HomePage } from "../src/screens/home/homePage";

export default HomePage;

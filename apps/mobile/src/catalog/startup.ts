// Start-up side effect: catalog loads use the session cache of the signed-in rider.
import { setCatalogCacheProvider } from "./catalog";
import { currentSessionCache } from "./current";

setCatalogCacheProvider(currentSessionCache);

import { useMemo } from "react";
import { useParams, useSearchParams } from "react-router";
import { useCatalog } from "../../../src/catalog/index";
import type { RouteHref } from "../../../src/preflight/index";
import { useCurrentFtp, useRiderStore } from "../../../src/rider/index";
import { hrefOf, useScreenNavigation } from "../../../src/screens/navigation";
import { PreflightRoute } from "../../../src/screens/preflight/PreflightRoute";

const address = (href: RouteHref) =>
  hrefOf(
    Object.entries(href.params ?? {}).reduce(
      (path, [name, value]) => path.replace(`[${name}]`, encodeURIComponent(value)),
      href.pathname,
    ),
    Object.fromEntries(
      Object.entries(href.params ?? {}).filter(([name]) => !href.pathname.includes(`[${name}]`)),
    ),
  );

export default function PreflightPage() {
  const { versionId } = useParams();
  const [query] = useSearchParams();
  const navigation = useScreenNavigation();
  const rider = useRiderStore();
  const catalog = useCatalog();
  const ftp = useCurrentFtp();
  const router = useMemo(
    () => ({
      push: (href: RouteHref) => navigation.push(address(href)),
      replace: (href: RouteHref) => navigation.replace(address(href)),
    }),
    [navigation],
  );
  return (
    <PreflightRoute
      versionId={versionId}
      groupStart={query.get("groupStart") ?? undefined}
      router={router}
      riderKind={rider.kind === "loading" ? null : rider.kind}
      catalogReady={catalog.kind === "ready"}
      ftpKey={ftp?.recordId ?? null}
    />
  );
}

import deployment from "../../../desktop/config/deployment.json";
import type { AppEnvironment } from "./runtime";

export interface BackendEndpoint {
  url: string;
  publishableKey: string;
  googleWebClientId: string;
}

// The backend for an environment: the hosted project, or the local stack for development.
export function authEndpoint(environment: AppEnvironment): BackendEndpoint {
  const project = environment === "development" ? deployment.developmentBackend : deployment.backend;
  return { url: project.url, publishableKey: project.publishableKey, googleWebClientId: deployment.googleWebClientId };
}

// The hosts of the allow-listed pages: the product's pages and the account-deletion pages.
export const LINK_HOSTS: { product: string; accountDeletion: string } = deployment.linkHosts;

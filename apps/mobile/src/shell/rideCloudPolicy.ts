// The cloud-rides policy lives with the ride sync that records consents under it.
export { RIDE_CONSENT_POLICY, RIDE_CLOUD_V1 } from "../sync/consent";

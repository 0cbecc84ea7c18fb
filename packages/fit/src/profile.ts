import type { Encoder, Mesg } from "@garmin/fitsdk";

/** FIT epoch (1989-12-31T00:00:00Z) in Unix milliseconds. */
export const FIT_EPOCH_MS = 631065600000;
/** Largest FIT date_time the writer emits, in seconds after the FIT epoch. */
export const FIT_MAX_DATE_TIME_SECONDS = 4294967294;
/** Largest whole second a lap or session total_elapsed_time (uint32 milliseconds) holds. */
export const FIT_MAX_ELAPSED_SECONDS = 4294967;

export const MESG = Object.freeze({
  file_id: 0,
  zones_target: 7,
  session: 18,
  lap: 19,
  record: 20,
  event: 21,
  activity: 34,
});
export type MesgName = keyof typeof MESG;

/**
 * Profile names (as the FIT profile spells them) and the SDK's camelCase names for every field
 * and enumerated value this package reads or writes. Nothing else in the package spells an SDK name.
 */
export const SDK_NAMES = Object.freeze({
  type: "type",
  manufacturer: "manufacturer",
  time_created: "timeCreated",
  functional_threshold_power: "functionalThresholdPower",
  message_index: "messageIndex",
  timestamp: "timestamp",
  event: "event",
  event_type: "eventType",
  event_group: "eventGroup",
  data: "data",
  start_time: "startTime",
  sport: "sport",
  sub_sport: "subSport",
  total_elapsed_time: "totalElapsedTime",
  total_timer_time: "totalTimerTime",
  avg_heart_rate: "avgHeartRate",
  max_heart_rate: "maxHeartRate",
  avg_cadence: "avgCadence",
  max_cadence: "maxCadence",
  avg_power: "avgPower",
  max_power: "maxPower",
  first_lap_index: "firstLapIndex",
  num_laps: "numLaps",
  num_sessions: "numSessions",
  trigger: "trigger",
  lap_trigger: "lapTrigger",
  power: "power",
  cadence: "cadence",
  heart_rate: "heartRate",
  serial_number: "serialNumber",
  product_name: "productName",
  friendly_name: "friendlyName",
  global_id: "globalId",
  local_id: "localId",
  name: "name",
  email: "email",
  display_name: "displayName",
  position_lat: "positionLat",
  position_long: "positionLong",
  start_position_lat: "startPositionLat",
  start_position_long: "startPositionLong",
  end_position_lat: "endPositionLat",
  end_position_long: "endPositionLong",
  distance: "distance",
  total_distance: "totalDistance",
  speed: "speed",
  avg_speed: "avgSpeed",
  max_speed: "maxSpeed",
  activity: "activity",
  development: "development",
  cycling: "cycling",
  virtual_activity: "virtualActivity",
  manual: "manual",
  timer: "timer",
  start: "start",
  stop: "stop",
  stop_all: "stopAll",
  user_marker: "userMarker",
  marker: "marker",
  lap: "lap",
  session: "session",
  session_end: "sessionEnd",
  activity_end: "activityEnd",
});
export type ProfileName = keyof typeof SDK_NAMES;

/** Enumerated values with their profile numbers; decoded values may be either form. */
export const ENUM_NUMBERS: Readonly<Partial<Record<ProfileName, number>>> = Object.freeze({
  activity: 4,
  development: 255,
  cycling: 2,
  virtual_activity: 58,
  manual: 0,
  timer: 0,
  start: 0,
  stop: 1,
  stop_all: 4,
  user_marker: 32,
  marker: 3,
  lap: 9,
  session: 8,
  session_end: 7,
  activity_end: 0,
});

export function isEnum(value: unknown, name: ProfileName): boolean {
  return value === SDK_NAMES[name] || (typeof value === "number" && value === ENUM_NUMBERS[name]);
}

const PROFILE_BY_SDK: ReadonlyMap<string, ProfileName> = new Map(
  (Object.entries(SDK_NAMES) as [ProfileName, string][]).map(([profile, sdk]) => [sdk, profile]),
);

export function profileNameOf(sdkName: string): ProfileName | undefined {
  return PROFILE_BY_SDK.get(sdkName);
}

export type ProfileFields = Partial<Record<ProfileName, unknown>>;

/** Writes one message, translating profile field and enumerated names to the SDK's. */
export function writeMessage(encoder: Encoder, mesg: MesgName, fields: ProfileFields): void {
  const sdkFields: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields) as [ProfileName, unknown][]) {
    sdkFields[SDK_NAMES[key]] = typeof value === "string" ? SDK_NAMES[value as ProfileName] : value;
  }
  encoder.onMesg(MESG[mesg], sdkFields as Mesg);
}

// Test setup: local time is Europe/Madrid, so day keys cross real daylight-saving changes.
process.env.TZ = "Europe/Madrid";

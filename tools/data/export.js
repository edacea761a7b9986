#!/usr/bin/env node
// Writes the raw material of the world clock's data files into a work folder, for kxdata to turn
// into tz.bin, places.db and zones.db:
//   tzgrid.bin   3600 x 1800 little-endian 16-bit cells, row 0 at 90 degrees north, column 0 at
//                180 degrees west, a tenth of a degree apart; each cell is a line number of
//                tznames.txt (from 1), 0 where the land zone is unknown (the oceans)
//   tznames.txt  the zone ids of the grid, one a line
//   cities.tsv   country, ISO code, province, city, latitude, longitude, population, zone id
//   tztwins.tsv  for each zone of the grid and the cities: the zones whose clocks agree with it over
//                2025 and 2026: its other name first, then those of its own region (a stand-in where a zone is newer
//                than the zone table that names its Windows zone)
"use strict";

const fs = require("fs");
const path = require("path");
const tzlookup = require("@photostructure/tz-lookup");
const cityTimezones = require("city-timezones");

const out = process.argv[2];
if (!out) {
  console.error("usage: export.js <work folder>");
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

// ---- zone grid ----
// The cell (col, row) is the one the globe reads for longitude col / 10 - 180 and latitude
// 90 - row / 10; the oceans carry "Etc/..." zones, which are no land zone.
const COLS = 3600;
const ROWS = 1800;
const names = [];
const index = new Map();
const grid = Buffer.alloc(COLS * ROWS * 2);
for (let row = 0; row < ROWS; row++) {
  const lat = (900 - row) / 10;
  for (let col = 0; col < COLS; col++) {
    const lon = (col - 1800) / 10;
    const zone = tzlookup(lat, lon);
    let id = 0;
    if (!zone.startsWith("Etc/")) {
      id = index.get(zone);
      if (id === undefined) {
        names.push(zone);
        id = names.length;
        index.set(zone, id);
      }
    }
    grid.writeUInt16LE(id, (row * COLS + col) * 2);
  }
}
fs.writeFileSync(path.join(out, "tzgrid.bin"), grid);
fs.writeFileSync(path.join(out, "tznames.txt"), names.join("\n") + "\n");

// ---- cities ----
const clean = (s) => String(s ?? "").replace(/[\t\r\n]+/g, " ").trim();
const lines = cityTimezones.cityMapping
  .filter((c) => c.timezone && Number.isFinite(c.lat) && Number.isFinite(c.lng))
  .map((c) =>
    [c.country, c.iso2 || c.iso3, c.province, c.city, c.lat, c.lng, Math.round(c.pop || 0), c.timezone]
      .map(clean)
      .join("\t"),
  );
fs.writeFileSync(path.join(out, "cities.tsv"), lines.join("\n") + "\n");

// ---- zones that keep the same time ----
const signature = (zone) => {
  const f = new Intl.DateTimeFormat("en-US", { timeZone: zone, timeZoneName: "longOffset" });
  const parts = [];
  for (let t = Date.UTC(2025, 0, 1); t < Date.UTC(2027, 0, 1); t += 3 * 86400000)
    parts.push(f.formatToParts(new Date(t)).find((p) => p.type === "timeZoneName").value);
  return parts.join(",");
};
const known = Intl.supportedValuesOf("timeZone").filter((z) => !z.startsWith("Etc/"));
const byTime = new Map();
for (const z of known) {
  const sig = signature(z);
  if (!byTime.has(sig)) byTime.set(sig, []);
  byTime.get(sig).push(z);
}
const wanted = new Set([...names, ...cityTimezones.cityMapping.map((c) => c.timezone).filter(Boolean)]);
const twins = [];
for (const zone of [...wanted].sort()) {
  let sig;
  try {
    sig = signature(zone);
  } catch {
    continue; // a zone this Node.js does not know
  }
  // The calendar library's own name for the zone first: it may be the older spelling that the
  // zone table knows (Africa/Asmera for Africa/Asmara).
  const own = new Intl.DateTimeFormat("en-US", { timeZone: zone }).resolvedOptions().timeZone;
  const region = zone.split("/")[0];
  const same = (byTime.get(sig) || []).filter((z) => z !== zone && z !== own);
  const ordered = [
    ...(own !== zone ? [own] : []),
    ...same.filter((z) => z.split("/")[0] === region),
    ...same.filter((z) => z.split("/")[0] !== region),
  ];
  twins.push(zone + "\t" + ordered.join(" "));
}
fs.writeFileSync(path.join(out, "tztwins.tsv"), twins.join("\n") + "\n");

console.log(`${names.length} zones, ${lines.length} cities`);

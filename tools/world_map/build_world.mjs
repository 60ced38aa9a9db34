// Builds the world map asset (velnor_world.json) from Natural Earth's
// country outlines as packaged by world-atlas (TopoJSON, 1:50m).
//
//   node build_world.mjs <node_modules folder> <output file>
//
// Output: one JSON object from upper-case two-letter country codes to
// {"r": rings, "l": [lon, lat]}; each ring a flat list lon0, lat0, lon1, ...
// rounded to 0.01 degrees; "l" the pole of inaccessibility of the country's
// largest ring. Codes come from the features' numeric ISO 3166 codes; a
// feature without one takes the code that IP lookups report where there is
// one (Kosovo: XK), else it is left out.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modulesArg, outArg] = process.argv.slice(2);
if (!modulesArg || !outArg) {
  console.error('usage: node build_world.mjs <node_modules folder> <output file>');
  process.exit(2);
}
const modules = resolve(modulesArg);
const require = createRequire(join(modules, 'noop.js'));
const topojson = require('topojson-client');
const countries = require('i18n-iso-countries');
const polylabel = (await import(pathToFileURL(join(modules, 'polylabel', 'polylabel.js')).href)).default;

const topology = JSON.parse(readFileSync(join(modules, 'world-atlas', 'countries-50m.json'), 'utf8'));
const features = topojson.feature(topology, topology.objects.countries).features;

// Places without a numeric ISO code that IP lookups still report.
const codesByName = { Kosovo: 'XK' };

const round = (value) => Math.round(value * 100) / 100;

function ringArea(ring) {
  let sum = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++)
    sum += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  return Math.abs(sum / 2);
}

// Rounds a ring and drops points that fall together after rounding.
function flatRing(ring) {
  const flat = [];
  let lastLon = NaN;
  let lastLat = NaN;
  for (const [lon, lat] of ring) {
    const x = round(lon);
    const y = round(lat);
    if (x === lastLon && y === lastLat) continue;
    flat.push(x, y);
    lastLon = x;
    lastLat = y;
  }
  // The closing point repeats the first: the map closes rings by itself.
  if (flat.length >= 4 && flat[0] === flat[flat.length - 2] && flat[1] === flat[flat.length - 1])
    flat.length -= 2;
  return flat;
}

const out = {};
const skipped = [];
for (const feature of features) {
  const name = feature.properties && feature.properties.name;
  let code = feature.id !== undefined ? countries.numericToAlpha2(String(feature.id).padStart(3, '0')) : undefined;
  if (!code && codesByName[name]) code = codesByName[name];
  if (!code || !feature.geometry) {
    skipped.push(name || String(feature.id));
    continue;
  }
  code = code.toUpperCase();
  const polygons = feature.geometry.type === 'Polygon' ? [feature.geometry.coordinates]
    : feature.geometry.type === 'MultiPolygon' ? feature.geometry.coordinates : [];
  const entry = out[code] || (out[code] = { r: [], l: null, area: -1 });
  for (const polygon of polygons) {
    for (let i = 0; i < polygon.length; ++i) {
      const flat = flatRing(polygon[i]);
      // Rings that shrink below a triangle at this precision are dropped.
      if (flat.length < 6) continue;
      entry.r.push(flat);
    }
    // The label point: inside the largest outer ring, away from its edges.
    const area = ringArea(polygon[0]);
    if (area > entry.area) {
      entry.area = area;
      const [lon, lat] = polylabel([polygon[0]], 0.01);
      entry.l = [round(lon), round(lat)];
    }
  }
}

const result = {};
for (const [code, entry] of Object.entries(out)) {
  if (entry.r.length === 0 || !entry.l) {
    skipped.push(code);
    continue;
  }
  result[code] = { r: entry.r, l: entry.l };
}
mkdirSync(dirname(resolve(outArg)), { recursive: true });
writeFileSync(outArg, JSON.stringify(result));
console.log(`world map: ${Object.keys(result).length} countries written to ${outArg}` +
  (skipped.length ? `; left out: ${skipped.join(', ')}` : ''));

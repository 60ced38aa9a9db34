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

// A ring that crosses the 180th meridian jumps from one edge to the other
// (Chukotka, Fiji). It is made continuous, then cut into the pieces that fall
// into -180..180 when shifted by a whole turn, so that no shape spans the map.
function splitAtAntimeridian(ring) {
  const unwrapped = [ring[0].slice()];
  let offset = 0;
  for (let i = 1; i < ring.length; ++i) {
    const step = ring[i][0] - ring[i - 1][0];
    if (step > 180) offset -= 360;
    else if (step < -180) offset += 360;
    unwrapped.push([ring[i][0] + offset, ring[i][1]]);
  }
  const lons = unwrapped.map((p) => p[0]);
  if (Math.min(...lons) >= -180 && Math.max(...lons) <= 180) return [ring];
  const pieces = [];
  for (const turn of [-360, 0, 360]) {
    let piece = unwrapped.map(([lon, lat]) => [lon + turn, lat]);
    piece = clipHalf(piece, (p) => p[0] >= -180, -180);
    piece = clipHalf(piece, (p) => p[0] <= 180, 180);
    if (piece.length >= 3) pieces.push(piece);
  }
  return pieces;
}

// Sutherland-Hodgman: the part of a ring inside one side of the meridian `edge`.
function clipHalf(ring, inside, edge) {
  const out = [];
  for (let i = 0; i < ring.length; ++i) {
    const current = ring[i];
    const previous = ring[(i + ring.length - 1) % ring.length];
    const crossing = () => {
      const t = (edge - previous[0]) / (current[0] - previous[0]);
      return [edge, previous[1] + t * (current[1] - previous[1])];
    };
    if (inside(current)) {
      if (!inside(previous)) out.push(crossing());
      out.push(current);
    } else if (inside(previous)) {
      out.push(crossing());
    }
  }
  return out;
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
    for (const ring of polygon) {
      for (const piece of splitAtAntimeridian(ring)) {
        const flat = flatRing(piece);
        // Rings that shrink below a triangle at this precision are dropped.
        if (flat.length < 6) continue;
        entry.r.push(flat);
      }
    }
    // The label point: inside the largest outer ring (and outside its
    // holes), away from its edges.
    const outer = splitAtAntimeridian(polygon[0]);
    for (const piece of outer) {
      const area = ringArea(piece);
      if (area <= entry.area) continue;
      entry.area = area;
      const [lon, lat] = polylabel(outer.length === 1 ? polygon : [piece], 0.01);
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

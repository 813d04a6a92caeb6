#!/usr/bin/env node
// Extracts the strength estimator's word lists and keyboard graphs into
// src/business_logic/password_strength/data/. Run once, through
// tools/strength-data/generate.sh, which installs the published npm package
// zxcvbn 4.4.2 into a temporary directory (never into the repository).
//
//   node build_strength_data.js <zxcvbn package dir> <french list file> <output dir>
//
// Output (all UTF-8, committed, compiled into the binary as a compressed Qt resource):
//   <name>.txt              one lower-case word per line, most common first (rank = line number)
//   adjacency_graphs.json   { graph name: { character: [neighbour label or null, ...] } }, graphs in order
//   LICENSE.zxcvbn.txt      the MIT notice of the npm package, copied verbatim
'use strict';
const fs = require('fs');
const path = require('path');

const [zxcvbnDir, frenchFile, outDir] = process.argv.slice(2);
if (!zxcvbnDir || !frenchFile || !outDir) {
  console.error('usage: build_strength_data.js <zxcvbn package dir> <french list file> <output dir>');
  process.exit(2);
}

const pkg = JSON.parse(fs.readFileSync(path.join(zxcvbnDir, 'package.json'), 'utf8'));
if (pkg.name !== 'zxcvbn' || pkg.version !== '4.4.2') {
  throw new Error(`expected zxcvbn 4.4.2, found ${pkg.name} ${pkg.version}`);
}
const frequencyLists = require(path.resolve(zxcvbnDir, 'lib/frequency_lists.js'));
const publishedGraphs = require(path.resolve(zxcvbnDir, 'lib/adjacency_graphs.js'));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// ---------------------------------------------------------------- word lists

const PUBLISHED_LISTS = {
  passwords: 30000,
  english_wikipedia: 30000,
  female_names: 3712,
  surnames: 10000,
  us_tv_and_film: 19160,
  male_names: 983,
};

function writeList(name, words) {
  for (const w of words) {
    check(w.length > 0 && !w.includes('\n') && !w.includes('\r'), `${name}: bad entry`);
    check(w === w.toLowerCase(), `${name}: entry not lower case`);
  }
  check(new Set(words).size === words.length, `${name}: duplicate entries`);
  fs.writeFileSync(path.join(outDir, `${name}.txt`), words.join('\n') + '\n');
}

fs.mkdirSync(outDir, { recursive: true });
for (const [name, size] of Object.entries(PUBLISHED_LISTS)) {
  const words = frequencyLists[name];
  check(Array.isArray(words) && words.length === size, `${name}: expected ${size} entries`);
  writeList(name, words);
}

// French list: lower-cased, entries of at least 3 UTF-16 code units, de-duplicated
// keeping the first occurrence, the first 13,301 kept.
const FRENCH_SIZE = 13301;
const french = [];
const seen = new Set();
for (const line of fs.readFileSync(frenchFile, 'utf8').split('\n')) {
  const word = line.replace(/\r$/, '').toLowerCase();
  if (word.length < 3 || seen.has(word)) continue;
  seen.add(word);
  french.push(word);
  if (french.length === FRENCH_SIZE) break;
}
check(french.length === FRENCH_SIZE, `french list: only ${french.length} entries`);
writeList('french_passwords_top20000', french);

// ------------------------------------------------------------ keyboard graphs
//
// The published keyboard-graph construction: keys sit on a grid; on a keyboard
// every row is shifted half a key to the right of the row above, which on the
// grid makes the six neighbours of (x, y), in slot order: left, upper left,
// upper right, right, lower right, lower left. Keypads are aligned grids with
// eight neighbours. Every character of a key's label maps to the key's slots.

function slantedNeighbours(x, y) {
  return [[x - 1, y], [x, y - 1], [x + 1, y - 1], [x + 1, y], [x, y + 1], [x - 1, y + 1]];
}

function alignedNeighbours(x, y) {
  return [[x - 1, y], [x - 1, y - 1], [x, y - 1], [x + 1, y - 1], [x + 1, y], [x + 1, y + 1], [x, y + 1],
    [x - 1, y + 1]];
}

// rows: [[first column, [labels...]], ...]; a null label is a gap.
function buildGraph(rows, slanted) {
  const positions = new Map();
  rows.forEach(([x0, labels], y) => {
    labels.forEach((label, k) => {
      if (label !== null) positions.set(`${x0 + k},${y}`, label);
    });
  });
  const graph = {};
  const neighbours = slanted ? slantedNeighbours : alignedNeighbours;
  for (const [coord, label] of positions) {
    const [x, y] = coord.split(',').map(Number);
    const slots = neighbours(x, y).map(([nx, ny]) => positions.get(`${nx},${ny}`) ?? null);
    for (const ch of label) {
      check(!(ch in graph), `character ${ch} on two keys`);
      graph[ch] = slots;
    }
  }
  return graph;
}

function labels(text) {
  return text.split(' ');
}

// Check the construction first: it must rebuild the four published graphs exactly.
const REBUILT = {
  qwerty: buildGraph([
    [0, labels('`~ 1! 2@ 3# 4$ 5% 6^ 7& 8* 9( 0) -_ =+')],
    [1, labels('qQ wW eE rR tT yY uU iI oO pP [{ ]} \\|')],
    [1, labels('aA sS dD fF gG hH jJ kK lL ;: \'"')],
    [1, labels('zZ xX cC vV bB nN mM ,< .> /?')],
  ], true),
  dvorak: buildGraph([
    [0, labels('`~ 1! 2@ 3# 4$ 5% 6^ 7& 8* 9( 0) [{ ]}')],
    [1, labels('\'" ,< .> pP yY fF gG cC rR lL /? =+ \\|')],
    [1, labels('aA oO eE uU iI dD hH tT nN sS -_')],
    [1, labels(';: qQ jJ kK xX bB mM wW vV zZ')],
  ], true),
  keypad: buildGraph([
    [1, ['/', '*', '-']],
    [0, ['7', '8', '9', '+']],
    [0, ['4', '5', '6']],
    [0, ['1', '2', '3']],
    [1, ['0', '.']],
  ], false),
  mac_keypad: buildGraph([
    [1, ['=', '/', '*']],
    [0, ['7', '8', '9', '-']],
    [0, ['4', '5', '6', '+']],
    [0, ['1', '2', '3']],
    [1, ['0', '.']],
  ], false),
};

function sameGraph(a, b) {
  const ka = Object.keys(a).sort();
  const kb = Object.keys(b).sort();
  return JSON.stringify(ka) === JSON.stringify(kb) &&
    ka.every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
}
for (const [name, graph] of Object.entries(REBUILT)) {
  check(sameGraph(graph, publishedGraphs[name]), `construction does not rebuild the published ${name} graph`);
}

// The French layouts, rows staggered as on qwerty: "aA" below "&1" and "é2",
// "qQ" below "aA" and "zZ", "wW" below "qQ" and "sS", "<>" left of "wW".
const AZERTY = {
  azertyMac: buildGraph([
    [0, labels('@# &1 é2 "3 \'4 (5 §6 è7 !8 ç9 à0 )° -_')],
    [1, labels('aA zZ eE rR tT yY uU iI oO pP ^¨ $*')],
    [1, labels('qQ sS dD fF gG hH jJ kK lL mM ù% `£')],
    [0, labels('<> wW xX cC vV bB nN ,? ;. :/ =+')],
  ], true),
  azertyPC: buildGraph([
    [0, labels('² &1 é2 "3 \'4 (5 -6 è7 _8 ç9 à0 )° =+')],
    [1, labels('aA zZ eE rR tT yY uU iI oO pP ^¨ $£')],
    [1, labels('qQ sS dD fF gG hH jJ kK lL mM ù%')],
    [0, labels('<> wW xX cC vV bB nN ,? ;. :/ !§')],
  ], true),
};

const EXPECTED_SHAPES = {
  azertyMac: [96, 6, 4.625],
  azertyPC: [93, 6, 4.67741935483871],
  qwerty: [94, 6, 4.595744680851064],
  dvorak: [94, 6, 4.595744680851064],
  keypad: [15, 8, 5.066666666666666],
  mac_keypad: [16, 8, 5.25],
};

const graphs = {
  azertyMac: AZERTY.azertyMac,
  azertyPC: AZERTY.azertyPC,
  qwerty: publishedGraphs.qwerty,
  dvorak: publishedGraphs.dvorak,
  keypad: publishedGraphs.keypad,
  mac_keypad: publishedGraphs.mac_keypad,
};
for (const [name, [keys, slots, degree]] of Object.entries(EXPECTED_SHAPES)) {
  const graph = graphs[name];
  const chars = Object.keys(graph);
  let used = 0;
  for (const c of chars) {
    check(graph[c].length === slots, `${name}: ${c} has ${graph[c].length} slots`);
    used += graph[c].filter((s) => s !== null).length;
  }
  check(chars.length === keys, `${name}: ${chars.length} keys, expected ${keys}`);
  check(used / chars.length === degree, `${name}: average degree ${used / chars.length}, expected ${degree}`);
  console.log(`${name}: ${chars.length} keys, average degree ${used / chars.length}`);
}

// One graph per line, characters sorted by code unit, so that the file diffs well.
const graphLines = Object.entries(graphs).map(([name, graph]) => {
  const sorted = {};
  for (const c of Object.keys(graph).sort()) sorted[c] = graph[c];
  return `  ${JSON.stringify(name)}: ${JSON.stringify(sorted)}`;
});
fs.writeFileSync(path.join(outDir, 'adjacency_graphs.json'), `{\n${graphLines.join(',\n')}\n}\n`);

fs.copyFileSync(path.join(zxcvbnDir, 'LICENSE.txt'), path.join(outDir, 'LICENSE.zxcvbn.txt'));
console.log(`written to ${outDir}`);

#!/usr/bin/env node
// Builds the cross-check fixture of the strength estimator: several hundred
// varied passwords with the guesses, score and chosen match sequence that the
// published reference implementation (npm package zxcvbn 4.4.2) computes on its
// own data, with the reference year pinned. Run once through
// tools/strength-data/generate_fixture.sh; the output is committed under tests/data/.
//
//   node build_reference_fixture.js <zxcvbn package dir> <output file>
//
// Output: JSON lines. The first line describes the run
// ({"package", "reference_year", "count"}); each next line is one password:
// {"password", "guesses", "guesses_log10", "score", "sequence": ["pattern|i|j|details", ...]}.
'use strict';
const fs = require('fs');
const path = require('path');

const REFERENCE_YEAR = 2026;
const [zxcvbnDir, outFile] = process.argv.slice(2);
if (!zxcvbnDir || !outFile) {
  console.error('usage: build_reference_fixture.js <zxcvbn package dir> <output file>');
  process.exit(2);
}
const pkg = JSON.parse(fs.readFileSync(path.join(zxcvbnDir, 'package.json'), 'utf8'));
if (pkg.name !== 'zxcvbn' || pkg.version !== '4.4.2') throw new Error('expected zxcvbn 4.4.2');

// The reference reads the year once, when its scoring module loads
// (new Date().getFullYear()), and the date matcher reads it from that module:
// pin it there before any evaluation.
const scoring = require(path.resolve(zxcvbnDir, 'lib/scoring.js'));
scoring.REFERENCE_YEAR = REFERENCE_YEAR;
const zxcvbn = require(path.resolve(zxcvbnDir, 'lib/main.js'));
const lists = require(path.resolve(zxcvbnDir, 'lib/frequency_lists.js'));
const graphs = require(path.resolve(zxcvbnDir, 'lib/adjacency_graphs.js'));

// Deterministic pseudo-random numbers (mulberry32).
let seed = 0x7e55a1;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const pick = (array) => array[Math.floor(random() * array.length)];
const pad = (n, width) => String(n).padStart(width, '0');

// A word of a list at a rank drawn log-uniformly (common words more often).
function word(listName) {
  const list = lists[listName || pick(Object.keys(lists))];
  const rank = Math.min(list.length, Math.floor(Math.exp(random() * Math.log(list.length))));
  return list[rank - 1];
}
function capitalise(w) {
  switch (int(0, 5)) {
    case 0: return w[0].toUpperCase() + w.slice(1);
    case 1: return w.toUpperCase();
    case 2: return w.slice(0, -1) + w.slice(-1).toUpperCase();
    case 3: return w.split('').map((c) => (random() < 0.4 ? c.toUpperCase() : c)).join('');
    default: return w;
  }
}
const L33T = { a: ['4', '@'], b: ['8'], c: ['(', '{', '[', '<'], e: ['3'], g: ['6', '9'], i: ['1', '!', '|'],
  l: ['1', '|', '7'], o: ['0'], s: ['$', '5'], t: ['+', '7'], x: ['%'], z: ['2'] };
function leet(w) {
  const chosen = {};
  return w.split('').map((c) => {
    if (!(c in L33T) || random() < 0.3) return c;
    if (!(c in chosen)) chosen[c] = pick(L33T[c]);
    return chosen[c];
  }).join('');
}
function walk(graphName, length) {
  const graph = graphs[graphName];
  let c = pick(Object.keys(graph));
  let out = c;
  while (out.length < length) {
    const next = graph[c].filter((s) => s !== null);
    const label = pick(next);
    c = label.length > 1 && random() < 0.2 ? label[1] : label[0];
    out += c;
  }
  return out;
}
function sequence() {
  const alphabets = ['abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', '0123456789',
    'αβγδεζηθικλμνξοπρστυφχψω'];
  const alphabet = pick(alphabets);
  const step = pick([1, 1, 1, 2, 3, 5]);
  const ascending = random() < 0.6;
  const length = int(3, 9);
  let out = '';
  let index = ascending ? int(0, alphabet.length - 1) : int(0, alphabet.length - 1);
  for (let n = 0; n < length && index >= 0 && index < alphabet.length; n++) {
    out += alphabet[index];
    index += ascending ? step : -step;
  }
  return out.length >= 2 ? out : alphabet.slice(0, 4);
}
function date() {
  const year = int(1930, 2049);
  const month = int(1, 12);
  const day = int(1, 28);
  const yy = pad(year % 100, 2);
  const sep = pick(['', '', '/', '-', '.', '_', ' ', '\\']);
  const forms = [
    [pad(day, 2), pad(month, 2), String(year)], [String(year), pad(month, 2), pad(day, 2)],
    [String(month), String(day), yy], [pad(day, 2), pad(month, 2), yy], [String(day), String(month), String(year)],
    [yy, pad(month, 2), pad(day, 2)], [String(month), String(day), String(year)],
  ];
  return pick(forms).join(sep);
}
function randomText(length, alphabet) {
  let out = '';
  for (let n = 0; n < length; n++) out += alphabet[Math.floor(random() * alphabet.length)];
  return out;
}
const LOWER = 'abcdefghijklmnopqrstuvwxyz';
const UPPER = LOWER.toUpperCase();
const DIGITS = '0123456789';
const SYMBOLS = '!@#$%^&*()-_=+[]{};:\'",.<>/?\\|`~ ';
const ALPHABETS = [LOWER, DIGITS, LOWER + DIGITS, LOWER + UPPER + DIGITS, LOWER + UPPER + DIGITS + SYMBOLS,
  'éèàçùâêîôûëïüœæ' + LOWER];

const passwords = [
  // Examples the estimator's own tests also use.
  '', ' ', 'password', 'Password', 'p@ssw0rd', 'P@ssw0rd!', 'azerty', 'azerty1', 'qwerty', '12345', '4',
  'abcdb975zy', 'aabaab', 'aaa', 'abcabcabc', '111504', '19992512', '19991225', '991225', '2015_06_04',
  'correcthorsebatterystaple', 'Tr0ub4dour&3', 'zxcvbn', 'qwER43@!', 'coRrecth0rseba++ery9.23.2007staple$',
  'D0g..................', 'abcdefghijk987654321', 'neverforget13/3/1997', '1qaz2wsx3edc', 'temppass22',
  'briansmith', 'briansmith4mayor', 'ScoRpi0ns', 'thereisnoboxthinkoutside', 'rWibMFACxAUGZmxhVncy',
  'Ba9ZyWABu99[BK#6MBgbH88Tofv)vs$w', 'drowssap', 'dr0wss4p', '1234567890', '9876543210', 'zyxwvut',
  'aaaaaaaaaaaa', '12121212', 'asdfghjkl;', 'qazwsxedc', '7418529630', '/*-+', '2468', '01/02/2003',
  'correct horse', 'Rosebud1978', 'JAMESBOND007', '!@#$%^&*()', 'ÉCOLE', 'été2019', '🙂🙂🙂', 'abc🙂abc🙂',
];

const generators = [
  [70, () => capitalise(word())],
  [60, () => leet(word(pick(['passwords', 'english_wikipedia', 'us_tv_and_film', 'female_names'])))],
  [30, () => capitalise(word()).split('').reverse().join('')],
  [60, () => walk(pick(['qwerty', 'qwerty', 'dvorak', 'keypad', 'mac_keypad']), int(3, 14))],
  [40, () => {
    const unit = pick([() => pick(LOWER + DIGITS + SYMBOLS), () => word(), () => randomText(int(2, 4), LOWER + DIGITS),
      () => walk('qwerty', 3), () => sequence()])();
    return unit.repeat(int(2, 5));
  }],
  [40, sequence],
  [50, date],
  [20, () => pick([word(), '', capitalise(word('male_names'))]) + String(int(1900, 2030))],
  [80, () => randomText(int(4, 40), pick(ALPHABETS))],
  [100, () => {
    const parts = [() => capitalise(word()), () => leet(word()), () => String(int(0, 9999)), () => date(),
      () => walk('qwerty', int(3, 6)), () => sequence(), () => pick(SYMBOLS), () => randomText(int(1, 5), LOWER),
      () => word().split('').reverse().join('')];
    let out = '';
    for (let n = int(2, 4); n > 0; n--) out += pick(parts)();
    return out;
  }],
  [10, () => randomText(int(45, 90), pick(ALPHABETS))],
];
for (const [count, make] of generators) {
  for (let n = 0; n < count; n++) passwords.push(make());
}

const seen = new Set();
const unique = passwords.filter((p) => (seen.has(p) ? false : (seen.add(p), true)));

function describe(m) {
  const head = `${m.pattern}|${m.i}|${m.j}`;
  switch (m.pattern) {
    case 'dictionary': return `${head}|${m.dictionary_name}|${m.rank}|${m.reversed ? 'reversed' : ''}|${m.l33t ? 'l33t' : ''}`;
    case 'spatial': return `${head}|${m.graph}|${m.turns}|${m.shifted_count}`;
    case 'repeat': return `${head}|${m.repeat_count}`;
    case 'sequence': return `${head}|${m.sequence_name}|${m.ascending}`;
    case 'regex': return `${head}|${m.regex_name}`;
    case 'date': return `${head}|${m.year}-${m.month}-${m.day}|${m.separator}`;
    default: return head;
  }
}

const lines = [JSON.stringify({ package: 'zxcvbn@4.4.2', reference_year: REFERENCE_YEAR, count: unique.length })];
for (const password of unique) {
  const r = zxcvbn(password);
  lines.push(JSON.stringify({
    password,
    guesses: r.guesses,
    guesses_log10: r.guesses_log10,
    score: r.score,
    sequence: r.sequence.map(describe),
  }));
}
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile, lines.join('\n') + '\n');
console.log(`${unique.length} passwords written to ${outFile}`);

// SPDX-License-Identifier: MIT
// The page's window: gathers the archives dropped or picked, each its own entry,
// hands them to the engine, and shows what it gives back. Nothing here reads an
// archive's bytes. A drop of a hundred thousand archives costs the window time in
// proportion to it: the engine reads the files a few at a time, the list keeps its
// order by merging each batch of verdicts in, and only the rows in view are drawn.
'use strict';

const $ = (id) => document.getElementById(id);

const FORMS = ['text', 'json', 'csv'];
const SAVED_NAMES = {
  catalog: ['qaxscan-catalog.txt', 'qaxscan-catalog.jsonl', 'qaxscan-catalog.csv'],
  groups: ['qaxscan-duplicates.txt', 'qaxscan-duplicates.jsonl', 'qaxscan-duplicates.csv'],
  changes: ['qaxscan-changes.txt', 'qaxscan-changes.jsonl', 'qaxscan-changes.csv'],
};
const SAVED_TYPES = ['text/plain', 'application/jsonl', 'text/csv'];
// The catalogue's columns the list shows until the person picks others.
const FIRST_SHOWN = ['status', 'path', 'message', 'disk_type_name', 'created', 'track_records', 'file_size'];
// Columns that count bytes: shown in kB, MB or GB, their exact count beside.
const BYTE_COLUMNS = new Set(['bytes', 'file_size', 'packed_bytes', 'unpacked_bytes']);
const NUMBER_COLUMNS = new Set([...BYTE_COLUMNS, 'tracks', 'track_records', 'lowtrack', 'hightrack']);
const GROUPS_AT_ONCE = 200;   // groups drawn before "Show more groups"
const MEMBERS_AT_ONCE = 50;   // members of one group drawn before its "show all"
const REDRAW_INTERVAL = 250;  // ms between two redraws of the list while verdicts come in

// Every file added is its own entry, by an id that is never used again, even after
// the list is cleared: a verdict for a cleared entry finds none and is dropped.
const entries = new Map();     // id -> { id, path, size, ordinal, result }
const namesakes = new Map();   // path -> how many entries have had it
let nextId = 0;
let expected = 0;              // archives handed to the engine and not yet checked
let expectedBytes = 0;         // of the entries whose size is known
let sized = 0;                 // entries whose size is known
let checkedBytes = 0;
let checked = 0;
let damaged = 0;
let folderAdded = false;
let earlierCatalogue = null;   // a catalogue dropped or picked with the archives, to compare with
let catalogColumns = [];       // the catalogue's column names, in the module's order
let shownColumns = [];
let csvHeaders = ['', ''];     // the catalogue's, the groups'

// Paths in the order of their UTF-8 bytes, as QaxScan sorts them: that is the
// order of code points, which differs from JavaScript's order of UTF-16 units only
// where a unit of a surrogate pair meets one from U+E000 to U+FFFF.
function comparePaths(a, b) {
  if (a === b) {
    return 0;
  }
  const length = Math.min(a.length, b.length);
  let at = 0;
  while (at < length && a.charCodeAt(at) === b.charCodeAt(at)) {
    ++at;
  }
  if (at === length) {
    return a.length - b.length;
  }
  const rank = (unit) => (unit < 0xd800 ? unit : unit <= 0xdfff ? unit + 0x2000 : unit - 0x800);
  return rank(a.charCodeAt(at)) - rank(b.charCodeAt(at));
}

function hasArchiveExtension(name) {
  return name.toLowerCase().endsWith('.qax');
}

// The files of a dropped folder, to every depth, each with its path below the drop.
async function filesOfEntry(entry, found) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    if (hasArchiveExtension(file.name)) {
      found.push({ path: entry.fullPath.replace(/^\//, ''), file });
    }
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) {
      return;
    }
    for (const child of batch) {
      await filesOfEntry(child, found);
    }
  }
}

async function droppedArchives(transfer) {
  const found = [];
  const entries = [...transfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  if (entries.length > 0 && entries.every((entry) => entry)) {
    for (const entry of entries) {
      if (entry.isFile) {
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        found.push({ path: file.name, file });
      } else {
        folderAdded = true;
        await filesOfEntry(entry, found);
      }
    }
    return found;
  }
  return [...transfer.files].map((file) => ({ path: file.name, file }));
}

// The browser gives a picked folder's files their path with each backslash made a
// slash, but leaves the name itself as it is.
function pathInPickedFolder(file) {
  const path = file.webkitRelativePath;
  const nameInPath = file.name.replaceAll('\\', '/');
  return path.endsWith(nameInPath) ? path.slice(0, path.length - nameInPath.length) + file.name : path || file.name;
}

// A file dropped or picked by itself whose name says it is a catalogue that
// QaxScan --catalog wrote (JSON Lines or CSV) is compared with, not checked.
function isCatalogue(name) {
  return /\.(jsonl|json|csv)$/i.test(name);
}

// Adds the files of one pick or drop as entries, in path order, and hands them on.
function add(dropped) {
  const catalogue = dropped.find(({ path, file }) => path === file.name && isCatalogue(path));
  const found = dropped.filter((item) => item !== catalogue);
  if (catalogue !== undefined) {
    earlierCatalogue = catalogue.file;
    if (found.length === 0 && checked > 0 && expected === 0) {
      askForChanges();
      return;
    }
  }
  found.sort((a, b) => comparePaths(a.path, b.path));
  if (found.length === 0) {
    $('progress-text').textContent = 'No archives there: in a folder, names must end in .qax.';
    $('progress-area').hidden = false;
    return;
  }
  delete document.body.dataset.groups;
  const handed = found.map(({ path, file }) => {
    const ordinal = (namesakes.get(path) ?? 0) + 1;
    namesakes.set(path, ordinal);
    const entry = { id: nextId++, path, size: -1, ordinal, result: null };
    entries.set(entry.id, entry);
    return { id: entry.id, path, file };
  });
  expected += handed.length;
  $('withheld-note').hidden = !folderAdded;
  showProgress();
  engine.add(handed);
}

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1);
}

// A count of bytes as a person reads it; the saved files keep the exact count.
function readableBytes(bytes) {
  if (bytes < 1000) {
    return `${bytes} bytes`;
  }
  const [unit, size] = bytes < 1e6 ? ['kB', 1e3] : bytes < 1e9 ? ['MB', 1e6] : ['GB', 1e9];
  return `${(bytes / size).toFixed(1)} ${unit}`;
}

function counted(count, one, more) {
  return `${count} ${count === 1 ? one : more}`;
}

function ordinalText(number) {
  const tens = number % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][number % 10] ?? 'th';
  return `${number}${suffix}`;
}

// How to tell an entry from others of the same path: the order they were added in.
function namesakeLabel(entry) {
  return namesakes.get(entry.path) > 1 ? `added ${ordinalText(entry.ordinal)}` : '';
}

// Measured by bytes once every entry's size is known, by archives until then.
function showProgress() {
  const total = checked + expected;
  const allSized = sized === total;
  $('progress-area').hidden = false;
  $('progress').max = Math.max(allSized ? expectedBytes : total, 1);
  $('progress').value = allSized ? checkedBytes : checked;
  $('progress-text').textContent = allSized
    ? `${checked} of ${total} archives, ${megabytes(checkedBytes)} of ${megabytes(expectedBytes)} MB`
    : `${checked} of ${total} archives, ${megabytes(checkedBytes)} MB`;
}

// --- The list: every entry with a verdict, in the chosen order, drawn a window at a time.

const list = {
  key: 'path',
  descending: false,
  byPath: [],         // entries with a verdict, in path order (one path in the order added)
  ordered: [],        // the same in the chosen order
  arrived: [],        // verdicts not yet merged into `byPath` and `ordered`
  shown: [],          // `ordered` through the filters
  rowHeight: 0,
  redrawTimer: 0,
};

// A column's value for sorting and showing: the verdict's, or the catalogue's item
// (undefined where the information header could not be read).
function valueOf(entry, key) {
  if (key === 'path') {
    return entry.path;
  }
  if (key === 'status') {
    return entry.result.status;
  }
  return entry.result.catalog[key];
}

function compareValues(x, y) {
  if (x === y) {
    return 0;
  }
  if (x === undefined || y === undefined) {
    return x === undefined ? -1 : 1;
  }
  if (typeof x === 'number' && typeof y === 'number') {
    return x - y;
  }
  return comparePaths(String(x), String(y));
}

function pathOrder(a, b) {
  return comparePaths(a.path, b.path) || a.id - b.id;
}

// The chosen order; equal values in path order, and one path in the order added.
function compareEntries(a, b) {
  const order = list.key === 'path' ? pathOrder(a, b)
    : compareValues(valueOf(a, list.key), valueOf(b, list.key)) || pathOrder(a, b);
  return list.descending ? -order : order;
}

// `ordered` and the sorted `batch` in one order by `compare`. Each entry of the
// batch finds its place by halving, from the place of the one before, and the
// entries between are copied without comparing them; none are where the batch goes
// after everything, as a drop's verdicts do in path order. So each redraw costs
// a copy of the list at most, and comparisons for the batch alone.
function merged(ordered, batch, compare) {
  if (ordered.length === 0 || compare(ordered[ordered.length - 1], batch[0]) <= 0) {
    for (const entry of batch) {
      ordered.push(entry);
    }
    return ordered;
  }
  const both = new Array(ordered.length + batch.length);
  let from = 0;
  let k = 0;
  for (const entry of batch) {
    let low = from;
    let high = ordered.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (compare(ordered[middle], entry) <= 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    while (from < low) {
      both[k++] = ordered[from++];
    }
    both[k++] = entry;
  }
  while (from < ordered.length) {
    both[k++] = ordered[from++];
  }
  return both;
}

// The list in path order sorted by the column `key`'s values, equal values in path
// order. Each value is read once, not at each comparison; where they are all whole
// numbers (or missing) small enough to share one exact double with their place, the
// doubles are sorted as numbers, without a comparison function.
function sortedByValues(key) {
  const entries = list.byPath;
  const places = 2 ** Math.ceil(Math.log2(entries.length + 1));
  const values = entries.map((entry) => valueOf(entry, key));
  const packable = values.every((value) => value === undefined ||
    Number.isSafeInteger(value) && value >= 0 && (value + 2) * places <= 2 ** 53);
  if (packable) {
    // A missing value sorts first, as compareValues has it.
    const packed = new Float64Array(entries.length);
    values.forEach((value, place) => { packed[place] = (value === undefined ? 0 : value + 1) * places + place; });
    packed.sort();
    return Array.from(packed, (both) => entries[both % places]);
  }
  const order = Array.from(entries.keys()).sort((a, b) => compareValues(values[a], values[b]) || a - b);
  return order.map((place) => entries[place]);
}

// The list in the chosen order from the list in path order. The other direction of
// the order shown is its reverse: the order is total, ties broken by path and then by
// the order of adding.
function inChosenOrder(reversing) {
  if (reversing) {
    return list.ordered.slice().reverse();
  }
  const ascending = list.key === 'path' ? list.byPath : sortedByValues(list.key);
  return list.descending ? ascending.slice().reverse() : ascending;
}

function mergeArrived() {
  if (list.arrived.length === 0) {
    return;
  }
  const batch = list.arrived.sort(pathOrder);
  list.arrived = [];
  list.byPath = merged(list.byPath, batch, pathOrder);
  if (list.key === 'path' && !list.descending) {
    list.ordered = list.byPath;
  } else {
    list.ordered = merged(list.ordered, batch.sort(compareEntries), compareEntries);
  }
}

function applyFilters() {
  const damagedOnly = $('damaged-only').checked;
  const needle = $('find').value;
  list.shown = damagedOnly || needle !== ''
    ? list.ordered.filter((entry) => (!damagedOnly || entry.result.status !== 0) && entry.path.includes(needle))
    : list.ordered;
}

function headingText(name) {
  const words = name.replaceAll('_', ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// The headings, one for each column shown, named as the catalogue names them.
function drawHeadings() {
  drawnRows = new Map();
  const row = document.createElement('tr');
  const columns = document.createElement('colgroup');
  for (const name of shownColumns) {
    const heading = document.createElement('th');
    heading.scope = 'col';
    heading.dataset.key = name;
    heading.className = `column-${name}`;
    if (NUMBER_COLUMNS.has(name)) {
      heading.classList.add('number');
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = headingText(name);
    button.title = `Sort by ${name}`;
    button.addEventListener('click', () => sortBy(name));
    heading.append(button);
    row.append(heading);
    const column = document.createElement('col');
    column.className = `column-${name}`;
    columns.append(column);
  }
  $('archive-table').style.setProperty('--columns', String(shownColumns.length));
  $('archive-table').tHead.rows[0].replaceWith(row);
  $('archive-table').querySelector('colgroup').replaceWith(columns);
  markSortedHeading();
}

// The heading of the column the list is sorted by says so, and in which direction;
// the headings stay the same elements, so that a sort lays out only the rows.
function markSortedHeading() {
  for (const heading of $('archive-table').tHead.rows[0].cells) {
    const sorted = heading.dataset.key === list.key;
    heading.setAttribute('aria-sort', sorted ? (list.descending ? 'descending' : 'ascending') : 'none');
  }
}

function cellText(entry, name) {
  const value = valueOf(entry, name);
  if (name === 'status') {
    return value === 0 ? 'OK' : String(value);
  }
  // Where the browser could not read the file, its words follow the verdict.
  const reason = entry.result.catalog.reason || entry.result.reason;
  if (name === 'message' && reason) {
    return `${value} The browser: ${reason}`;
  }
  if (value === undefined) {
    return '';
  }
  if (BYTE_COLUMNS.has(name)) {
    return readableBytes(value);
  }
  return Array.isArray(value) ? value.join(', ') : String(value);
}

function rowOf(entry, index) {
  const row = document.createElement('tr');
  row.className = entry.result.status === 0 ? 'ok' : 'damaged';
  row.setAttribute('aria-rowindex', String(index + 2));
  for (const name of shownColumns) {
    const cell = row.insertCell();
    if (name === 'path') {
      const pick = document.createElement('button');
      pick.type = 'button';
      pick.className = 'link';
      const label = namesakeLabel(entry);
      pick.setAttribute('aria-label', `Show the reports of ${entry.path}${label ? ` (${label})` : ''}`);
      pick.dataset.id = String(entry.id);
      // The button fits its cell, so that all of it that shows can be clicked; a long
      // path is cut short, and the mark of its order stays in view.
      const path = document.createElement('span');
      path.className = 'path-text';
      path.textContent = entry.path;
      pick.append(path);
      if (label) {
        const mark = document.createElement('span');
        mark.className = 'namesake';
        mark.textContent = ` (${label})`;
        pick.append(mark);
      }
      cell.append(pick);
      cell.title = entry.path;
      continue;
    }
    cell.textContent = cellText(entry, name);
    if (NUMBER_COLUMNS.has(name)) {
      cell.className = 'number';
    }
    if (BYTE_COLUMNS.has(name) && valueOf(entry, name) !== undefined) {
      cell.title = `${valueOf(entry, name)} bytes`;
    } else if (cell.textContent.length > 12) {
      cell.title = cell.textContent;
    }
  }
  return row;
}

// The rows drawn, by entry id, for the columns shown and with the label drawn: a row
// stays the same element while it is in view, so that a row pressed while verdicts
// come in is still the row released, and the click reaches it.
let drawnRows = new Map();
let rowsDrawSoon = 0;

function rowFor(entry, index) {
  const label = namesakeLabel(entry);
  let row = drawnRows.get(entry.id);
  if (row === undefined || row.dataset.label !== label) {
    row = rowOf(entry, index);
    row.dataset.label = label;
  } else if (row.getAttribute('aria-rowindex') !== String(index + 2)) {
    row.setAttribute('aria-rowindex', String(index + 2));
  }
  return row;
}

// Draws the rows in view. The table stays at the top of its frame; the sizer below
// it gives the frame the height of every row, so that its scroll bar is the list's.
function drawRows() {
  rowsDrawSoon = 0;
  const frame = $('table-frame');
  const table = $('archive-table');
  const body = table.tBodies[0];
  const rows = list.shown;
  const rowHeight = list.rowHeight || 32;
  const first = Math.min(Math.floor(frame.scrollTop / rowHeight), Math.max(rows.length - 1, 0));
  // Rows for the frame's height once it scrolls, which is then as high as it gets;
  // before, for the window's, since the frame is only as high as its rows until they
  // fill it. Each row drawn costs the frame after it its layout and painting.
  const height = frame.scrollHeight > frame.clientHeight ? frame.clientHeight
    : Math.max(frame.clientHeight, window.innerHeight);
  const count = Math.min(Math.ceil(height / rowHeight) + 2, rows.length - first);
  const drawn = new Map();
  const wanted = [];
  for (let index = first; index < first + count; ++index) {
    const row = rowFor(rows[index], index);
    drawn.set(rows[index].id, row);
    wanted.push(row);
  }
  drawnRows = drawn;
  body.style.transform = `translateY(${-(frame.scrollTop - first * rowHeight)}px)`;
  if (wanted.length !== body.rows.length || wanted.some((row, index) => body.rows[index] !== row)) {
    const focused = document.activeElement?.closest?.('#archive-table tbody') ? document.activeElement : null;
    body.replaceChildren(...wanted);
    if (focused?.isConnected) {
      focused.focus({ preventScroll: true });
    }
  }
  if (list.rowHeight === 0 && body.rows.length > 0) {
    list.rowHeight = body.rows[0].getBoundingClientRect().height;
    drawRows();
    return;
  }
  table.setAttribute('aria-rowcount', String(rows.length + 1));
  $('table-sizer').style.height = `${(rows.length - count) * rowHeight}px`;
}

function drawRowsSoon() {
  if (rowsDrawSoon === 0) {
    rowsDrawSoon = requestAnimationFrame(drawRows);
  }
}

function showSummary() {
  $('summary').textContent = `${counted(checked, 'archive', 'archives')} checked, ` +
    `${checked - damaged} OK, ${damaged} not OK.`;
  $('results').hidden = checked === 0 && expected === 0;
}

// Brings the list up to date: merges what arrived, filters, draws the rows in view.
function redraw() {
  clearTimeout(list.redrawTimer);
  list.redrawTimer = 0;
  mergeArrived();
  applyFilters();
  showSummary();
  drawRows();
}

function redrawSoon() {
  if (list.redrawTimer === 0) {
    list.redrawTimer = setTimeout(redraw, REDRAW_INTERVAL);
  }
}

function sortBy(name) {
  const reversing = list.key === name;
  list.descending = reversing ? !list.descending : false;
  list.key = name;
  mergeArrived();
  list.ordered = inChosenOrder(reversing);
  applyFilters();
  markSortedHeading();
  drawRows();
}

function showColumnChoice() {
  const boxes = $('column-boxes');
  for (const name of catalogColumns) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.value = name;
    box.checked = shownColumns.includes(name);
    box.addEventListener('change', () => {
      shownColumns = catalogColumns.filter((column) =>
        boxes.querySelector(`input[value="${column}"]`).checked);
      drawHeadings();
      drawRows();
    });
    label.append(box, ` ${headingText(name)}`);
    boxes.append(label);
  }
}

// The engine learns an entry's size as it reads the file or hands it on.
engine.onHanded = (handed) => {
  for (const { id, size } of handed) {
    const entry = entries.get(id);
    if (entry !== undefined && entry.size < 0) {
      entry.size = size;
      expectedBytes += size;
      sized += 1;
    }
  }
  showProgress();
};

engine.onResults = (results) => {
  for (const result of results) {
    const entry = entries.get(result.id);
    if (entry === undefined || entry.result !== null) {
      continue;
    }
    // The catalogue's items from its JSON line, read here rather than passed along
    // with it: the window's own reading shares the strings it has met before (short
    // ones, and each item's name), which a copy from the Worker does not, and the
    // verdict keeps only what the list and the saved files use.
    const catalog = JSON.parse(result.lines.json);
    catalog.path = entry.path;
    entry.result = { status: catalog.status, reason: result.reason, lines: result.lines, catalog };
    checked += 1;
    damaged += catalog.status === 0 ? 0 : 1;
    checkedBytes += result.size;
    expected -= 1;
    list.arrived.push(entry);
  }
  showProgress();
  if (list.ordered.length === 0 || expected === 0) {
    redraw();
  } else {
    redrawSoon();
  }
  if (expected === 0) {
    askForGroups();
    askForChanges();
    document.body.dataset.checked = String(checked);
  }
};

// --- The groups of archives of one disk, as a list a person reads.

// The groups are asked for in JSON Lines, which say each member's items by name;
// answers to questions asked before the list was cleared are not shown. The checker
// gives, with the lines, each group's place among them (see the engine), so that only
// the members drawn are read here: a group may have a hundred thousand.
const groups = { listed: null, lines: '', drawn: 0, list: 0, asked: [] };

function askForGroups() {
  groups.asked.push(groups.list);
  engine.groups(1);
}

engine.onGroups = (found) => {
  if (found.save) {
    save(SAVED_NAMES.groups[found.form], SAVED_TYPES[found.form], (found.form === 2 ? csvHeaders[1] : '') + found.lines);
  } else if (groups.asked.shift() === groups.list) {
    showGroups(found);
  }
};

// Member `index` of the groups shown, read from its line.
function memberAt(index) {
  const { at } = groups.listed;
  return JSON.parse(groups.lines.slice(at[index], at[index + 1] - 1));
}

// The entry a member of a group stands for: the first of its path and verdict, in
// the order added, not yet taken in this group; found by halving in the list.
function entryOfMember(member, taken) {
  const byPath = list.byPath;
  let low = 0;
  let high = byPath.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (comparePaths(byPath[middle].path, member.path) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (let at = low; at < byPath.length && byPath[at].path === member.path; ++at) {
    const entry = byPath[at];
    if (entry.result.status === member.status && !taken.has(entry.id)) {
      taken.add(entry.id);
      return entry;
    }
  }
  return undefined;
}

function memberItem(member, taken) {
  const item = document.createElement('li');
  item.className = member.status === 0 ? 'ok' : 'damaged';
  const entry = entryOfMember(member, taken);
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'link';
  link.textContent = member.path;
  item.append(link);
  if (entry !== undefined) {
    const label = namesakeLabel(entry);
    link.setAttribute('aria-label', `Show the reports of ${member.path}${label ? ` (${label})` : ''}`);
    link.addEventListener('click', () => showDetails(entry.id));
    if (label) {
      const mark = document.createElement('span');
      mark.className = 'namesake';
      mark.textContent = ` (${label})`;
      item.append(mark);
    }
  } else {
    link.disabled = true;
  }
  const verdict = document.createElement('span');
  verdict.className = 'verdict';
  verdict.textContent = member.status === 0 ? 'OK' : `${member.status}: ${member.message}`;
  item.append(' ', verdict);
  // What the groups say of a member beyond its key and verdict, on a line of its
  // own: a damaged archive's answer with its evidence, then any other item by its
  // name (such as the path of another name of the same file).
  const said = [];
  if (member.answer) {
    said.push(member.evidence ? `${member.answer}: ${member.evidence}` : member.answer);
  }
  for (const [name, value] of Object.entries(member)) {
    if (!['disk_key', 'group', 'path', 'status', 'message', 'answer', 'evidence'].includes(name) &&
        value !== '' && value !== null) {
      said.push(`${headingText(name)}: ${Array.isArray(value) ? value.join(', ') : value}`);
    }
  }
  if (said.length > 0) {
    const answer = document.createElement('span');
    answer.className = 'answer';
    answer.textContent = said.join('; ');
    item.append(answer);
  }
  return item;
}

function groupItem(index) {
  const { first, numbers, keys, bad } = groups.listed;
  const from = first[index];
  const size = first[index + 1] - from;
  const item = document.createElement('li');
  item.className = 'group';
  const heading = document.createElement('p');
  heading.className = 'group-heading';
  heading.textContent = numbers[index] === null
    ? `${counted(size, 'damaged archive', 'damaged archives')} in no group`
    : `${counted(size, 'archive', 'archives')} of one disk` +
      (bad[index] > 0 ? `, ${bad[index]} not OK` : '') + ` (disk key ${keys[index]})`;
  const members = document.createElement('ul');
  const taken = new Set();
  const drawMembers = (count) => {
    for (let member = members.children.length; member < Math.min(count, size); ++member) {
      members.append(memberItem(memberAt(from + member), taken));
    }
  };
  drawMembers(MEMBERS_AT_ONCE);
  item.append(heading, members);
  if (size > MEMBERS_AT_ONCE) {
    const more = document.createElement('button');
    more.type = 'button';
    more.textContent = `Show all ${size}`;
    more.addEventListener('click', () => {
      drawMembers(size);
      more.remove();
    });
    item.append(more);
  }
  return item;
}

function drawMoreGroups() {
  const list = $('group-list');
  const count = groups.listed.numbers.length;
  const upTo = Math.min(count, groups.drawn + GROUPS_AT_ONCE);
  for (; groups.drawn < upTo; ++groups.drawn) {
    list.append(groupItem(groups.drawn));
  }
  $('more-groups').hidden = groups.drawn === count;
}

function showGroups(found) {
  $('groups').hidden = false;
  $('groups-summary').textContent = `${found.summary}.`;
  groups.listed = found.listed;
  groups.lines = found.lines;
  groups.drawn = 0;
  $('group-list').replaceChildren();
  drawMoreGroups();
  document.body.dataset.groups = String(found.groups);
}

// --- The details of one archive: QaxInfo's report and QaxCheck's output, whole,
// over the list, with a way back to where the person was.

let pickedId = null;
let shownRuns = { QaxInfo: 0, QaxCheck: 0 };  // the runs whose output the details show
let openedFrom = null;

// A terminal shows a line ended by a carriage return until the next line writes over it.
function asOnTerminal(text) {
  return text.split('\n').map((line) => {
    let screen = '';
    for (const part of line.split('\r')) {
      screen = part + screen.slice(part.length);
    }
    return screen;
  }).join('\n');
}

const decoder = new TextDecoder();

engine.onRan = (ran) => {
  if (ran.run !== shownRuns[ran.program]) {
    return;
  }
  const text = decoder.decode(ran.output);
  const isInfo = ran.program === 'QaxInfo';
  const shown = $(isInfo ? 'info-output' : 'check-output');
  // The bytes as the program wrote them, for whoever wants them whole.
  shown.qaxOutput = text;
  shown.textContent = isInfo ? text : asOnTerminal(text);
  shown.setAttribute('aria-busy', 'false');
  $(isInfo ? 'info-status' : 'check-status').textContent = `(exit status ${ran.status})`;
};

// The zone field as typed: blanks are part of it, as they are of TZ.
function runPrograms() {
  const zone = $('zone').value;
  shownRuns = { QaxInfo: engine.run('QaxInfo', pickedId, zone), QaxCheck: engine.run('QaxCheck', pickedId, zone) };
  for (const id of ['info-output', 'check-output']) {
    $(id).setAttribute('aria-busy', 'true');
  }
}

function showDetails(id) {
  const entry = entries.get(id);
  pickedId = id;
  openedFrom = document.activeElement;
  $('details-name').textContent = entry.path;
  $('details-label').textContent = namesakeLabel(entry);
  runPrograms();
  if (!$('details').open) {
    $('details').showModal();
  }
  $('details').scrollTop = 0;
  $('details-heading').focus();
}

function closeDetails() {
  $('details').close();
}

// Whether QaxInfo reads the field as a zone is the module's to say, by the rule
// QaxInfo reads TZ with; the programs themselves say nothing of it.
function showZoneNote() {
  engine.zone($('zone').value);
}

engine.onZone = ({ zone, understood }) => {
  if (zone === $('zone').value) {
    $('zone-unknown').textContent = understood ? ''
      : zone === '' ? 'TZ not set: QaxInfo uses its default zone, EST5EDT.'
        : 'QaxInfo does not read this as a zone: it uses its default zone, EST5EDT.';
  }
};

// --- Saving.

function save(name, type, text) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function saveCatalog(form) {
  mergeArrived();
  const rows = list.byPath.map((entry) => entry.result.lines[FORMS[form]]);
  save(SAVED_NAMES.catalog[form], SAVED_TYPES[form], (form === 2 ? csvHeaders[0] : '') + rows.join(''));
}


// --- The changes since an earlier catalogue, as QaxScan --compare writes them.

const changes = { list: 0, asked: [] };

function askForChanges() {
  if (earlierCatalogue !== null) {
    changes.asked.push(changes.list);
    engine.changes(earlierCatalogue, 0);
  }
}

engine.onChanges = (found) => {
  if (found.save) {
    save(SAVED_NAMES.changes[found.form], SAVED_TYPES[found.form], found.lines);
    return;
  }
  if (changes.asked.shift() !== changes.list) {
    return;
  }
  $('changes').hidden = false;
  $('changes-catalogue').textContent = earlierCatalogue.name;
  $('changes-summary').textContent = found.refused
    ? `QaxScan --compare refuses this catalogue: ${found.summary}.`
    : `${found.summary[0].toUpperCase()}${found.summary.slice(1)}.`;
  $('change-lines').textContent = found.lines;
  $('change-lines').hidden = found.refused;
  document.body.dataset.changes = found.refused ? 'refused' : 'shown';
};

function clearList() {
  engine.clear();
  entries.clear();
  namesakes.clear();
  expected = expectedBytes = sized = checkedBytes = checked = damaged = 0;
  folderAdded = false;
  list.byPath = [];
  list.ordered = [];
  list.arrived = [];
  list.shown = list.ordered;
  groups.list += 1;
  groups.listed = null;
  groups.lines = '';
  $('group-list').replaceChildren();
  $('groups-summary').textContent = '';
  $('groups').hidden = true;
  changes.list += 1;
  earlierCatalogue = null;
  $('changes').hidden = true;
  $('change-lines').textContent = '';
  delete document.body.dataset.changes;
  $('progress-area').hidden = true;
  $('withheld-note').hidden = true;
  delete document.body.dataset.checked;
  delete document.body.dataset.groups;
  redraw();
  $('pick-files').focus();
}

// --- Wiring.

// Where the browser refuses the Worker or its module, the page says so instead of
// waiting for ever.
engine.onUnavailable = () => {
  $('drop-zone').insertAdjacentHTML('afterbegin', '<p class="problem" role="alert">This browser refused to ' +
    'start the page\'s checker (a background worker running WebAssembly), so nothing can be checked here: ' +
    'open the page in a current browser.</p>');
};

engine.onReady = (ready) => {
  $('engine').textContent = ready.variant === 'qax_page_simd'
    ? 'Running with WebAssembly SIMD.' : 'Running without WebAssembly SIMD.';
  csvHeaders = ready.csvHeaders;
  catalogColumns = csvHeaders[0].trimEnd().split(',');
  shownColumns = catalogColumns.filter((name) => FIRST_SHOWN.includes(name))
    .sort((a, b) => FIRST_SHOWN.indexOf(a) - FIRST_SHOWN.indexOf(b));
  showColumnChoice();
  drawHeadings();
  showZoneNote();
  document.body.dataset.ready = 'true';
};

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  add(await droppedArchives(event.dataTransfer));
});
$('pick-files').addEventListener('change', (event) => {
  add([...event.target.files].map((file) => ({ path: file.name, file })));
  event.target.value = '';
});
$('pick-folder').addEventListener('change', (event) => {
  folderAdded = true;
  add([...event.target.files]
    .filter((file) => hasArchiveExtension(file.name))
    .map((file) => ({ path: pathInPickedFolder(file), file })));
  event.target.value = '';
});
$('damaged-only').addEventListener('change', redraw);
$('find').addEventListener('input', () => {
  $('table-frame').scrollTop = 0;
  redraw();
});
$('table-frame').addEventListener('scroll', drawRowsSoon, { passive: true });
window.addEventListener('resize', drawRowsSoon);
$('archive-table').addEventListener('click', (event) => {
  const button = event.target.closest('button[data-id]');
  if (button) {
    showDetails(Number(button.dataset.id));
  }
});
$('clear').addEventListener('click', clearList);
$('more-groups').addEventListener('click', drawMoreGroups);
$('details-back').addEventListener('click', closeDetails);
$('details').addEventListener('close', () => {
  const closed = pickedId;
  pickedId = null;
  shownRuns = { QaxInfo: 0, QaxCheck: 0 };
  const from = openedFrom?.isConnected ? openedFrom : document.querySelector(`#archive-table button[data-id="${closed}"]`);
  from?.focus();
});
$('zone').addEventListener('input', showZoneNote);
$('zone').addEventListener('change', () => {
  if (pickedId !== null) {
    runPrograms();
  }
});
FORMS.forEach((form, index) => {
  $(`save-catalog-${form}`).addEventListener('click', () => saveCatalog(index));
  $(`save-groups-${form}`).addEventListener('click', () => engine.groups(index, true));
  $(`save-changes-${form}`).addEventListener('click', () => engine.changes(earlierCatalogue, index, true));
});

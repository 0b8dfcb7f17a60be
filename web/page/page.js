// SPDX-License-Identifier: MIT
// The page's window: gathers the archives dropped or picked, hands them to the
// engine (engine.js), and shows what it gives back. Nothing here reads an archive's
// bytes.
'use strict';

// Where the browser refuses the Worker or its module, the page says so instead of
// waiting for ever.
engine.onUnavailable = () => {
  $('drop-zone').insertAdjacentHTML('afterbegin', '<p class="problem" role="alert">This page cannot work ' +
    'opened as a file: serve its folder with a web server, for example <code>python3 -m http.server</code> ' +
    'in it, and open the address that prints.</p>');
};

const archives = [];           // every result, in the order the engine gave them
const byId = new Map();        // entry id -> result
let nextId = 1;                // every file added is an entry of its own
let sortKey = 'path';
let sortDescending = false;
let expected = 0;              // archives handed to the Worker and not yet checked
let expectedBytes = 0;
let checkedBytes = 0;
let pickedId = null;
let shownRuns = { QaxInfo: 0, QaxCheck: 0 };  // the runs whose output the details show
let tableDrawnAt = 0;
let csvHeaders = ['', ''];  // the catalogue's, the groups'
const FORMS = ['text', 'json', 'csv'];
const SAVED_NAMES = {
  catalog: ['qaxscan-catalog.txt', 'qaxscan-catalog.jsonl', 'qaxscan-catalog.csv'],
  groups: ['qaxscan-duplicates.txt', 'qaxscan-duplicates.jsonl', 'qaxscan-duplicates.csv'],
};
const SAVED_TYPES = ['text/plain', 'application/jsonl', 'text/csv'];

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Paths sort by their bytes, as QaxScan sorts them.
function comparePaths(a, b) {
  const x = encoder.encode(a);
  const y = encoder.encode(b);
  for (let i = 0; i < x.length && i < y.length; ++i) {
    if (x[i] !== y[i]) {
      return x[i] - y[i];
    }
  }
  return x.length - y.length;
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

function check(found) {
  found.sort((a, b) => comparePaths(a.path, b.path));
  if (found.length === 0) {
    $('progress-text').textContent = 'No archives there: in a folder, names must end in .qax.';
    $('progress-area').hidden = false;
    return;
  }
  expected += found.length;
  expectedBytes += found.reduce((sum, { file }) => sum + file.size, 0);
  showProgress();
  engine.add(found.map(({ path, file }) => ({ id: nextId++, path, file })));
}

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1);
}

function showProgress() {
  const done = archives.length;
  const total = done + expected;
  $('progress-area').hidden = false;
  $('progress').max = Math.max(expectedBytes, 1);
  $('progress').value = checkedBytes;
  $('progress-text').textContent =
    `${done} of ${total} archives, ${megabytes(checkedBytes)} of ${megabytes(expectedBytes)} MB`;
}

function counted(count, one, more) {
  return `${count} ${count === 1 ? one : more}`;
}

function statusText(result) {
  return result.status === 0 ? 'OK' : String(result.status);
}

// A column of the list: the verdict's, the file's size, or an item of the catalogue
// (empty where the information header could not be read).
function cellValue(result, key) {
  if (key === 'status' || key === 'path' || key === 'message' || key === 'size') {
    return result[key];
  }
  return result.catalog[key] ?? '';
}

function sortedArchives() {
  const sorted = [...archives];
  sorted.sort((a, b) => {
    const x = cellValue(a, sortKey);
    const y = cellValue(b, sortKey);
    let order = 0;
    if (typeof x === 'number' && typeof y === 'number') {
      order = x - y;
    } else {
      order = comparePaths(String(x), String(y));
    }
    if (order === 0 && sortKey !== 'path') {
      order = comparePaths(a.path, b.path);
    }
    return sortDescending ? -order : order;
  });
  return sorted;
}

function showTable() {
  const damagedOnly = $('damaged-only').checked;
  const body = document.createElement('tbody');
  for (const result of sortedArchives()) {
    if (damagedOnly && result.status === 0) {
      continue;
    }
    const row = body.insertRow();
    row.className = result.status === 0 ? 'ok' : 'damaged';
    row.insertCell().textContent = statusText(result);
    const pathCell = row.insertCell();
    const pick = document.createElement('button');
    pick.type = 'button';
    pick.className = 'link';
    pick.textContent = result.path;
    pick.setAttribute('aria-label', `Show the reports of ${result.path}`);
    pick.addEventListener('click', () => showDetails(result.id));
    pathCell.append(pick);
    row.insertCell().textContent = result.status === 0 ? 'OK' : result.message;
    for (const key of ['disk_type_name', 'machine_name', 'created', 'track_records', 'size']) {
      row.insertCell().textContent = cellValue(result, key);
    }
  }
  $('archive-table').tBodies[0].replaceWith(body);
  for (const heading of document.querySelectorAll('#archive-table th')) {
    const sorted = heading.dataset.key === sortKey;
    heading.setAttribute('aria-sort', sorted ? (sortDescending ? 'descending' : 'ascending') : 'none');
  }
  const damaged = archives.filter((result) => result.status !== 0).length;
  $('summary').textContent = `${counted(archives.length, 'archive', 'archives')} checked, ` +
    `${archives.length - damaged} OK, ${damaged} not OK.`;
  $('results').hidden = false;
}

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

function runPrograms(id) {
  const zone = $('zone').value.trim();
  shownRuns = { QaxInfo: engine.run('QaxInfo', id, zone), QaxCheck: engine.run('QaxCheck', id, zone) };
  for (const id of ['info-output', 'check-output']) {
    $(id).setAttribute('aria-busy', 'true');
  }
}

function showDetails(id) {
  pickedId = id;
  $('details-name').textContent = byId.get(id).path;
  $('details').hidden = false;
  runPrograms(id);
  $('details-heading').scrollIntoView({ block: 'start' });
  $('details-heading').focus();
}

engine.onRan = (message) => {
  if (message.run !== shownRuns[message.program]) {
    return;
  }
  const text = decoder.decode(message.output);
  const isInfo = message.program === 'QaxInfo';
  const shown = $(isInfo ? 'info-output' : 'check-output');
  // The bytes as the program wrote them, for whoever wants them whole.
  shown.qaxOutput = text;
  shown.textContent = isInfo ? text : asOnTerminal(text);
  shown.setAttribute('aria-busy', 'false');
  $(isInfo ? 'info-status' : 'check-status').textContent = `(exit status ${message.status})`;
};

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
  const rows = [...archives].sort((a, b) => comparePaths(a.path, b.path)).map((result) => result.lines[FORMS[form]]);
  save(SAVED_NAMES.catalog[form], SAVED_TYPES[form], (form === 2 ? csvHeaders[0] : '') + rows.join(''));
}

// The groups come from the engine, which holds every disk key; text (form 0) is shown.
engine.onGroups = (message) => {
  if (message.form === 0) {
    $('groups').hidden = false;
    $('groups-summary').textContent = message.groups === 0
      ? 'No two archives hold the same disk.'
      : `${counted(message.groups, 'group', 'groups')} of archives of the same disk; ` +
        `${counted(message.twins, 'damaged archive has', 'damaged archives have')} an intact twin.`;
    $('groups-lines').textContent = message.lines;
    $('groups-lines').hidden = message.groups === 0;
  }
  if (message.save) {
    save(SAVED_NAMES.groups[message.form], SAVED_TYPES[message.form],
      (message.form === 2 ? csvHeaders[1] : '') + message.lines);
  }
};

engine.onReady = (info) => {
  $('engine').textContent = info.variant === 'qax_page_simd'
    ? 'Running with WebAssembly SIMD.' : 'Running without WebAssembly SIMD.';
  csvHeaders = info.csvHeaders;
  document.body.dataset.ready = 'true';
};

engine.onResults = (results) => {
  for (const result of results) {
    byId.set(result.id, result);
    archives.push(result);
  }
  expected -= results.length;
  checkedBytes += results.reduce((sum, result) => sum + result.size, 0);
  showProgress();
  // A long list is drawn again at most twice a second while a large drop is checked.
  if (expected === 0 || performance.now() - tableDrawnAt > 500) {
    showTable();
    tableDrawnAt = performance.now();
  }
  if (expected === 0) {
    engine.groups(0);
    document.body.dataset.checked = String(archives.length);
  }
};

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  check(await droppedArchives(event.dataTransfer));
});
$('pick-files').addEventListener('change', (event) => {
  check([...event.target.files].map((file) => ({ path: file.name, file })));
  event.target.value = '';
});
$('pick-folder').addEventListener('change', (event) => {
  check([...event.target.files]
    .filter((file) => hasArchiveExtension(file.name))
    .map((file) => ({ path: pathInPickedFolder(file), file })));
  event.target.value = '';
});
$('damaged-only').addEventListener('change', showTable);
for (const heading of document.querySelectorAll('#archive-table th')) {
  heading.querySelector('button').addEventListener('click', () => {
    sortDescending = sortKey === heading.dataset.key ? !sortDescending : false;
    sortKey = heading.dataset.key;
    showTable();
  });
}
$('zone').addEventListener('change', () => {
  if (pickedId !== null) {
    runPrograms(pickedId);
  }
});
FORMS.forEach((form, index) => {
  $(`save-catalog-${form}`).addEventListener('click', () => saveCatalog(index));
  $(`save-groups-${form}`).addEventListener('click', () => engine.groups(index, true));
});
$('details-heading').tabIndex = -1;

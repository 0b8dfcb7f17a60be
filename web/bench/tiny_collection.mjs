// SPDX-License-Identifier: MIT
// What the benchmarks of a large folder pick share: the folder they pick, and the
// memory and processor time of the browser's processes.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

// Writes `count` tiny archives (two tracks of 100 bytes, 296 bytes each, a thousand
// to a subfolder) in `folder`, made anew, with the write_bench_collection of
// `nativeFolder`; ends the benchmark where that fails.
export function writeTinyCollection(nativeFolder, folder, count) {
  rmSync(folder, { recursive: true, force: true });
  const written = spawnSync(join(nativeFolder, 'write_bench_collection'), [folder, String(count), '2', '100']);
  if (written.status !== 0) {
    console.error(written.stderr.toString());
    process.exit(1);
  }
}

// `root` and every process below it, from /proc.
export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (/^\d+$/.test(name)) {
      try {
        const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
      } catch {
        // ended meanwhile
      }
    }
  }
  const tree = [root];
  for (let at = 0; at < tree.length; ++at) {
    tree.push(...(children.get(tree[at]) ?? []));
  }
  return tree;
}

// The proportional set size of process `pid` in bytes; 0 where it has ended.
export function processMemory(pid) {
  try {
    return 1024 * Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// Whether process `pid` runs pages: Chromium's renderers, Firefox's content processes.
export function runsPages(pid) {
  try {
    const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    return command.includes('--type=renderer') || command.includes('-contentproc');
  } catch {
    return false;  // ended meanwhile
  }
}

export const megabytes = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;

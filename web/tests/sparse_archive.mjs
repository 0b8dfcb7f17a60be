// SPDX-License-Identifier: MIT
// A large intact archive that takes next to no room on disk, for the page's tests
// and benchmarks.
import { closeSync, ftruncateSync, openSync, readFileSync, writeSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SAMPLE = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples', 'SAMPLE.QAX'));

// CRC-16 of the archives: reflected polynomial 0xA001, starting from 0.
function crc16(bytes) {
  let crc = 0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
    }
  }
  return crc;
}

// Writes at `path` an intact archive of about `size` bytes: the sample's information
// header, then track records of 65,516 bytes of zeros (whose CRC is 0), of which
// only the headers are written.
export function writeSparseArchive(path, size) {
  const header = Buffer.from(SAMPLE.subarray(56, 76));
  header.writeUInt16BE(65516, 6);
  header.writeUInt16BE(0, 16);
  header.writeUInt16BE(crc16(header.subarray(0, 18)), 18);
  const record = 20 + 65516;
  const records = Math.floor((size - 56) / record);
  const descriptor = openSync(path, 'w');
  writeSync(descriptor, SAMPLE.subarray(0, 56), 0, 56, 0);
  for (let index = 0; index < records; ++index) {
    writeSync(descriptor, header, 0, 20, 56 + index * record);
  }
  ftruncateSync(descriptor, 56 + records * record);
  closeSync(descriptor);
}

# SPDX-License-Identifier: MIT
"""QaxScan's catalogue read back as a script reads it: the CSV with Python's csv
module and the JSON Lines with json, on archives with names that need escapes.
They must hold the same rows and items, and the text lines the same paths.

Usage: qaxscan_formats_test.py QAXSCAN SAMPLE_ARCHIVE"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

qaxscan, sample = sys.argv[1], sys.argv[2]
names = [b"plain.qax", b'comma, "quoted".qax', b"tab\there.qax", b"line\nend.qax", b"latin\xe9.qax",
         b"damaged.qax", b"no archive.qax"]
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as directory:
    with open(sample, "rb") as file:
        archive = file.read()
    for name in names:
        data = archive
        if name == b"damaged.qax":
            data = archive[:1000] + bytes([archive[1000] ^ 0xFF]) + archive[1001:]
        elif name == b"no archive.qax":
            data = b"no magic here"
        with open(os.path.join(os.fsencode(directory), name), "wb") as file:
            file.write(data)

    def scan(*options):
        run = subprocess.run([qaxscan, "-q", "--catalog", *options, directory], capture_output=True)
        expect(run.returncode == 1, f"{options}: status {run.returncode}")
        return run.stdout

    rows = list(csv.reader(io.StringIO(scan("--csv").decode("utf-8"), newline="")))
    objects = [json.loads(line) for line in scan("--json").decode("utf-8").splitlines()]
    text_lines = scan().decode("utf-8").split("\n")

    header, rows = rows[0], rows[1:]
    expect(len(rows) == len(names) and len(objects) == len(names), f"{len(rows)} rows, {len(objects)} objects")
    expect(list(objects[0].keys()) == header, f"JSON keys {list(objects[0].keys())} against CSV header {header}")
    expect(all(len(row) == len(header) for row in rows), "a CSV row with another number of cells")
    found = sorted(os.path.basename(os.fsencode(item["path"])) for item in objects)
    expect(found == sorted(names), f"the JSON paths give back {found}")
    for row, item, line in zip(rows, objects, text_lines):
        cells = dict(zip(header, row))
        expect(cells["path"] == line.split("\t")[1], f"CSV path {cells['path']!r} against text {line!r}")
        for key in header:
            if key == "path":
                continue
            if key not in item:
                expect(cells[key] == "", f"{key} of {cells['path']}: CSV {cells[key]!r} without a JSON member")
                continue
            value = item[key]
            if value is None:
                expect(cells[key] == "", f"{key} of {cells['path']}: CSV {cells[key]!r} where JSON has null")
            elif key == "flags":
                expect(cells[key] == " ".join(value), f"flags {cells[key]!r} against {value}")
            elif isinstance(value, float):
                expect(float(cells[key]) == value, f"{key} {cells[key]!r} against {value}")
            else:
                expect(cells[key] == str(value), f"{key} of {cells['path']}: CSV {cells[key]!r}, JSON {value!r}")
        expect((item["disk_key"] is None) == (item["status"] == 12), f"disk key of {cells['path']}")
    keys = {item.get("disk_key") for item in objects if item["status"] != 12}
    expect(keys == {"1003c11803400ed65bafdd07324d0eb0"}, f"keys {keys}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)

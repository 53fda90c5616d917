#!/usr/bin/env python3
"""The yardstick for recording_export_bench: a plain script that reads a recording with the
standard JSON parser and writes the same "every reading" rows (each sample's updates in time
order, names from its channels) with the standard CSV writer.
Usage: plain_export.py RECORDING CSV"""
import csv
import json
import sys
from datetime import datetime, timezone


def iso(ms):
    return datetime.fromtimestamp(ms / 1000, timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.") + f"{ms % 1000:03d}Z"


def main(source, target):
    with open(source, encoding="utf-8") as lines, open(target, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["time", "time_ms", "ecu", "pid", "key", "name", "unit", "value", "source"])
        for line in lines:
            try:
                sample = json.loads(line)
                obd = sample["extras"]["obd"]
            except (ValueError, KeyError, TypeError):
                continue
            names = {(c["ecu"], c["key"]): c["name"] for c in obd["channels"]}
            rows = []
            for u in obd.get("updates", []):
                t = u["timestamp_ms"]
                ecu, pid = f"{u['ecu']:03X}", f"{u['pid']:02X}"
                if "data" in u:
                    rows.append((t, [iso(t), t, ecu, pid, "", "", "", u["data"], "obd"]))
                else:
                    name = names.get((u["ecu"], u["key"]), "")
                    rows.append((t, [iso(t), t, ecu, pid, u["key"], name, u["unit"], u["value"], "obd"]))
            rows.sort(key=lambda r: r[0])
            writer.writerows(r[1] for r in rows)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

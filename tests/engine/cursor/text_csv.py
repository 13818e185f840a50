#!/usr/bin/env python3
"""Independent reader and writer of delimited text, through Python's csv module.

Usage:
  text_csv.py read FILE DELIMITER        prints each row of the file as a JSON list, one a line
  text_csv.py write FILE DELIMITER JSON  writes the rows of the JSON file (a list of lists) with
                                         QUOTE_NONNUMERIC: strings in double quotes, numbers plain
Files are Windows-1252 text with CR LF line ends and doubled double quotes.
"""
import csv
import json
import sys


def main():
    mode, path, delimiter = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "read":
        with open(path, newline="", encoding="cp1252") as f:
            for row in csv.reader(f, delimiter=delimiter, quotechar='"', doublequote=True, strict=True):
                print(json.dumps(row))
    else:
        rows = json.load(open(sys.argv[4], encoding="utf-8"))
        with open(path, "w", newline="", encoding="cp1252") as f:
            writer = csv.writer(f, delimiter=delimiter, quotechar='"', doublequote=True,
                                quoting=csv.QUOTE_NONNUMERIC, lineterminator="\r\n")
            writer.writerows(rows)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A stand-in Switchboard for the tests: an HTTP/1.0 server of "/<cgi folder>/<script>.pl" on 127.0.0.1.

It reads every request body itself (its own unscrambler of the request text), answers each script with a
reply page, and records every decoded request as one JSON line in the log file. The fault file, read
anew for every request, switches the next replies to a fault:

  404      status 404             err      "-ERR" reply        word     another reply word
  noti     a notice line alone    noti12   a notice, "+OK 12", a data line
  cut      close mid-body      silence  part of a reply, then nothing
  trickle  the reply byte by byte huge     a reply of 17 MiB   actcut   act, then close with no reply

Usage: swb_fake.py PORT_FILE LOG_FILE FAULT_FILE [ACCOUNT=PASSWORD ...]
"""

import json
import os
import socket
import sys
import threading
import time
import urllib.parse


def unscramble(text):
    """The plain text of a scrambled request: a letter, four hex digits per character taken from the
    last character to the first (the code minus a key digit, then a filler), then 12 digits holding the
    eight key digits at positions 0, 1, 3, 4, 6, 7, 9 and 10."""
    if len(text) < 13 or (len(text) - 13) % 4:
        raise ValueError("bad scrambled length")
    tail = text[-12:]
    key = [int(tail[i]) for i in (0, 1, 3, 4, 6, 7, 9, 10)]
    body = text[1:-12]
    chars = []
    for n in range(len(body) // 4):
        chars.append(chr(int(body[4 * n:4 * n + 2], 16) + key[n % 8]))
    return "".join(reversed(chars))


class Switchboard:
    def __init__(self, log_file, fault_file, accounts):
        self.log_file = log_file
        self.fault_file = fault_file
        self.accounts = accounts
        self.lock = threading.Lock()

    def fault(self):
        try:
            with open(self.fault_file) as f:
                return f.read().strip()
        except OSError:
            return ""

    def record(self, entry):
        with self.lock, open(self.log_file, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def decode(self, script, body):
        """The request's fields and data as the scripts read them."""
        if script in ("isimail", "LicID"):
            text = urllib.parse.unquote_plus(body)
            return text.split("&"), ""
        scrambled, _, data = body.partition("&")
        return unscramble(scrambled).split("&"), urllib.parse.unquote_plus(data)

    def answer(self, script, fields):
        if script == "Test":
            # The address followed by "=", then the password.
            account = (fields[0] if fields else "").rstrip("=")
            password = fields[1] if len(fields) > 1 else None
            if password is not None and self.accounts.get(account.split("@")[0]) == password:
                return "+OK Account " + account + " is valid"
            return "-ERR Invalid account or password"
        if script == "isimail":
            return "+OK 0"
        if script == "Dummy":
            return "+OK 5"
        if script == "LicID":
            return "+OK 42"
        return "+OK"

    def serve(self, conn):
        with conn:
            data = b""
            while b"\r\n\r\n" not in data:
                piece = conn.recv(4096)
                if not piece:
                    return
                data += piece
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            method, path, version = lines[0].split(" ")
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = int(headers.get("content-length", "0"))
            while len(body) < length:
                piece = conn.recv(65536)
                if not piece:
                    break
                body += piece
            script = os.path.splitext(path.rsplit("/", 1)[-1])[0]
            entry = {"request": lines, "method": method, "path": path, "version": version,
                     "headers": headers, "body": body.decode("latin-1")}
            try:
                if method == "POST" and path.endswith(".pl"):
                    entry["fields"], entry["data"] = self.decode(script, body.decode("latin-1"))
            except ValueError as e:
                entry["error"] = str(e)
            self.record(entry)
            fault = self.fault()
            if fault == "actcut":
                return
            reply = self.answer(script, entry.get("fields", [])) if path.endswith(".pl") else "plain page"
            status = "200 OK"
            if fault == "404":
                status = "404 Not Found"
                reply = "no such script"
            elif fault == "err":
                reply = "-ERR Refused by the test"
            elif fault == "word":
                reply = "Carp something odd"
            elif fault == "noti":
                reply = "+NOTI|notice one|notice two"
            elif fault == "noti12":
                reply = "+NOTI|notice one|notice two\r\n+OK 12\r\nline 1"
            elif fault == "huge":
                reply = "+OK " + "x" * (17 << 20)
            page = (reply + "\r\n").encode("latin-1")
            out = ("HTTP/1.0 %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n"
                   % (status, len(page))).encode("latin-1") + page
            if fault == "cut":
                conn.sendall(out[:len(out) - len(page) // 2 - 1])
                return
            if fault == "silence":
                conn.sendall(out[:20])
                time.sleep(30)
                return
            if fault == "trickle":
                for i in range(len(out)):
                    conn.sendall(out[i:i + 1])
                    time.sleep(0.01)
                return
            try:
                conn.sendall(out)
            except OSError:
                pass


def main():
    port_file, log_file, fault_file = sys.argv[1:4]
    accounts = dict(a.split("=", 1) for a in sys.argv[4:])
    board = Switchboard(log_file, fault_file, accounts)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=board.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A stand-in Switchboard for the tests: an HTTP/1.0 server of "/<cgi folder>/<script>.pl" on 127.0.0.1.

It reads every request body itself (its own unscrambler of the request text), answers each script with a
reply page, and records every decoded request as one JSON line in the log file. The fault file, read
anew for every request, switches the next replies to a fault:

  404      status 404             err      "-ERR" reply        word     another reply word
  noti     a notice line alone    noti12   a notice, "+OK 12", a data line
  bare     "+OK" without a text
  cut      close mid-body      silence  part of a reply, then nothing
  trickle  the reply byte by byte huge     a reply of 17 MiB   actcut   act, then close with no reply
  hold     act, then keep the reply until the fault file says something else

  random R   each request, with the chance R (0 to 1), meets one of: "drop" (closed before it is acted
           on), "actcut" or "cut"; the choice is drawn from a generator seeded once, so a run repeats

  replay   RECV and DEL of a message already deleted answer as they did before (a benchmark's replay of
           the same requests)

GET "/busy" answers the seconds the server has spent on requests so far.

A fault may name where it applies after a blank: a script ("cut UpdRecv") or a script and one of the
request's fields ("cut UpdRecv:RECV"); other requests are answered normally. The scripts keep accounts, a
mailbox per account (UpdSend: NEW or INVITE, ADD, DONE delivering to each recipient; UpdRecv: DIR, RECV,
DEL; ResetOvu: clearing an account and giving it a new password), rate lists, the mirror list, invitations
and the number counters.

Usage: swb_fake.py PORT_FILE LOG_FILE FAULT_FILE [ACCOUNT=PASSWORD ...]
"""

import json
import os
import random
import socket
import sys
import threading
import time
import traceback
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
        self.accounts = {k.lower(): v for k, v in accounts.items()}
        self.lock = threading.RLock()
        self.boxes = {}      # mailbox name -> {message name: text}
        self.open = {}       # message id -> message being sent
        self.next_id = 0
        self.delivered = 0
        self.dummy = 0
        self.licid = 41
        self.rates = {}
        self.moel = []
        self.invites = {}
        self.chance = random.Random(57)  # the draws of the "random" fault
        self.archive = {}    # (mailbox, message name) -> text of every message delivered
        self.busy = 0.0      # seconds spent on requests
        self.log = open(log_file, "a")

    def fault(self):
        try:
            with open(self.fault_file) as f:
                return f.read().strip()
        except OSError:
            return ""

    def record(self, entry):
        # The log stays open for appending: a test that empties it has the next line written at its start.
        line = json.dumps(entry) + "\n"
        with self.lock:
            self.log.write(line)
            self.log.flush()

    def decode(self, script, body):
        """The request's fields and data as the scripts read them."""
        if script in ("isimail", "LicID"):
            return [urllib.parse.unquote_plus(f, encoding="latin-1") for f in body.split("&")], ""
        scrambled, _, data = body.partition("&")
        return unscramble(scrambled).split("&"), urllib.parse.unquote_plus(data, encoding="latin-1")

    def owner(self, address, password):
        """The mailbox name of an address whose password matches, else None."""
        name = address.split("@")[0].lower()
        return name if name in self.accounts and self.accounts[name] == password else None

    def answer(self, script, fields, data):
        """The reply lines of a script; the mailbox and the stores change here."""
        f = fields + [""] * 12
        with self.lock:
            if script == "Test":
                # The address followed by "=", then the password.
                account = f[0].rstrip("=")
                if self.owner(account, f[1]):
                    return ["+OK Account " + account + " is valid"]
                return ["-ERR Invalid account or password"]
            if script == "isimail":
                box = f[0].lower()
                return ["+OK %d" % len(self.boxes.get(box, {}))]
            if script == "Dummy":
                number = int(f[0]) if f[0].lstrip("-").isdigit() else 0
                self.dummy = 1 if number < 0 else max(self.dummy, number) + 1
                return ["+OK %d" % self.dummy]
            if script == "LicID":
                self.licid += 1
                return ["+OK %d" % self.licid]
            if script == "Rates":
                name, _, step = f[0].rpartition("_")
                if step == "NEW":
                    self.rates[name] = []
                elif name not in self.rates:
                    return ["-ERR No such rate list"]
                self.rates[name].extend(line for line in data.split("\n") if line)
                return ["+OK %s %s %d" % (name, step, len(self.rates[name]))]
            if script == "Moel":
                if f[0] == "SAVE":
                    self.moel = [line for line in data.split(";") if line]
                    return ["+OK"]
                return ["+OK"] + self.moel
            if script == "Welcome":
                if f[2] == "INVITE":
                    self.invites[f[1]] = data
                    return ["+OK"]
                if f[2] == "GET_INVITE":
                    if f[1] not in self.invites:
                        return ["+OK Code 0"]
                    return ["+OK"] + self.invites[f[1]].split("\r\n")
                self.invites.pop(f[1], None)
                return ["+OK"]
            if script == "ResetOvu":
                return self.reset(f)
            if script == "UpdSend":
                return self.send(f, data)
            if script == "UpdRecv":
                return self.recv(f)
            return ["+OK"]

    def reset(self, f):
        """Clears an account: its mailbox is emptied and, with a new password, the account takes it (and is
        opened when the Switchboard did not hold it yet). The password is the account's own or that of its
        school's office account (the school part, "_" and zeros)."""
        account, password, new_password, first, last, school = f[:6]
        name = account.lower()
        school_part, _, suffix = name.partition("_")
        office = school_part + "_" + "0" * len(suffix) if suffix else None
        allowed = self.accounts.get(name) == password or (
            office is not None and office != name and self.accounts.get(office) == password)
        if not name or not password or not allowed:
            return ["-ERR Invalid account or password"]
        self.boxes[name] = {}
        if new_password:
            self.accounts[name] = new_password
        who = (first + " " + last).strip()
        return ["+OK", "Account %s has been cleared%s" % (account, (" for " + who) if who else ""),
                "Password has been changed" if new_password else "Password has not been changed"]

    def send(self, f, data):
        """NEW or INVITE opens a message, ADD appends, DONE delivers it to each recipient's mailbox."""
        first, second, owner, letter, address, password, item, command = f[:8]
        if not self.owner(address, password):
            return ["-ERR Invalid account or password"]
        if command in ("NEW", "INVITE"):
            self.next_id += 1
            mid = str(self.next_id)
            self.open[mid] = {"to": [first, second], "text": data, "from": address}
            return ["+OK", "Ok+ " + mid]
        if item not in self.open:
            return ["-ERR No such message"]
        if command == "ADD":
            self.open[item]["text"] += data
            return ["+OK"]
        if command == "DONE":
            message = self.open.pop(item)
            lines = ["+OK"]
            for name in message["to"]:
                if not name:
                    continue
                box = name.split("@")[0].lower()
                # A message to an account of the mirror group goes to the group's other computers.
                group = [m.split("@")[0].lower() for m in self.moel]
                sender = message["from"].split("@")[0].lower()
                if box in group:
                    for member in group:
                        if member != sender and member in self.accounts:
                            self.delivered += 1
                            self.boxes.setdefault(member, {})["u%06d" % self.delivered] = message["text"]
                            self.archive[(member, "u%06d" % self.delivered)] = message["text"]
                    lines.append("Ok+ %s=delivered" % name)
                    continue
                if box in self.accounts:
                    self.delivered += 1
                    self.boxes.setdefault(box, {})["u%06d" % self.delivered] = message["text"]
                    self.archive[(box, "u%06d" % self.delivered)] = message["text"]
                    lines.append("Ok+ %s=delivered" % name)
                else:
                    lines.append("Err- %s=no such account" % name)
            return lines
        return ["-ERR Unknown command"]

    def recv(self, f):
        """DIR lists the mailbox, RECV gives one message, DEL removes it."""
        address, _, item = f[0].partition("=")
        box = self.owner(address, f[1])
        if not box:
            return ["-ERR Invalid account or password"]
        messages = self.boxes.setdefault(box, {})
        if f[2] == "DIR":
            return ["+OK %d" % len(messages)] + ["%s=%d" % (n, len(t)) for n, t in sorted(messages.items())]
        if item not in messages:
            if self.fault() == "replay" and (box, item) in self.archive and f[2] in ("RECV", "DEL"):
                return ["+OK"] + (self.archive[(box, item)].split("\r\n") if f[2] == "RECV" else [])
            return ["-ERR No such message"]
        if f[2] == "RECV":
            return ["+OK"] + messages[item].split("\r\n")
        if f[2] == "DEL":
            del messages[item]
            return ["+OK"]
        return ["-ERR Unknown command"]

    def serve(self, conn):
        start = time.perf_counter()
        try:
            self.serve_one(conn)
        finally:
            with self.lock:
                self.busy += time.perf_counter() - start

    def serve_one(self, conn):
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
            fields = entry.get("fields", [])
            fault, _, where = self.fault().partition(" ")
            if fault == "random":
                with self.lock:
                    hit = self.chance.random() < float(where or "0")
                    fault = self.chance.choice(["drop", "actcut", "cut"]) if hit else ""
                where = ""
            if where and where != script and where not in (script + ":" + x for x in fields):
                fault = ""
            if fault == "drop":
                return
            if path.endswith(".pl"):
                reply = "\r\n".join(self.answer(script, fields, entry.get("data", "")))
            elif path == "/busy":
                reply = "%.6f" % self.busy
            else:
                reply = "plain page"
            if fault == "actcut":
                return
            if fault == "hold":
                held = self.fault()
                while self.fault() == held:
                    time.sleep(0.01)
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
            elif fault == "bare":
                reply = "+OK"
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


class Acceptors:
    """Threads that each take a connection off the listening socket and serve it themselves, then go back
    for the next. Handing a connection from one accepting thread to a serving one cost two thread wake-ups
    and a hand-over of the interpreter lock for every request, several times the work of answering on a
    busy machine; here the thread the system wakes for a connection answers it. A connection that stalls
    (a "silence" fault) holds only its own thread: whenever the last thread waiting to accept takes a
    connection, another one starts."""

    def __init__(self, server, serve):
        self.server = server
        self.serve = serve
        self.lock = threading.Lock()
        self.waiting = 0

    def start(self):
        with self.lock:
            self.waiting += 1
        threading.Thread(target=self.work, daemon=True).start()

    def work(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                continue
            with self.lock:
                self.waiting -= 1
                more = self.waiting == 0
            if more:
                self.start()
            try:
                self.serve(conn)
            except Exception:
                traceback.print_exc()
            with self.lock:
                self.waiting += 1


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
    acceptors = Acceptors(server, board.serve)
    for _ in range(2):
        acceptors.start()
    threading.Event().wait()


if __name__ == "__main__":
    main()

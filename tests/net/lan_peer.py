#!/usr/bin/env python3
"""A computer of the local network as the LAN notices see it, for the tests.

A LAN notice is one UDP datagram of 8-bit text, broadcast on the refresh port:

    code|host@target[date*diary]flag&text

code is decimal; host the sender's computer name; target "ALL" or one computer's name; date
"YYYY-MM-DD" (1899-12-30 for none); diary the open diary's name; flag one character (a table letter or
"$"); text anything. Each separator is the first of its kind after the field before it.

Commands:
    inject PORT ADDRESS DATAGRAM...      sends each datagram, in order, to ADDRESS:PORT
    flood PORT ADDRESS COUNT DATAGRAM    sends the datagram COUNT times
    listen PORT SECONDS OUT              writes every datagram heard within SECONDS to OUT, one per line
                                         as "address<TAB>datagram", and stops at a datagram "999|..."
    answer PORT ADDRESS HOST USER SECONDS
                                         answers every on-line query (100) heard within SECONDS with 101
                                         "HOST=USER" to the asking computer, as a running program does

Only loopback addresses are accepted: the tests never send anywhere else.
"""

import socket
import sys
import time

ALLOWED = ("127.0.0.1", "127.255.255.255", "::1")
SEPARATORS = "|@[*]&"
FIELDS = ("code", "host", "target", "date", "diary", "flag", "text")


def cut(datagram):
    """The seven fields of a datagram, or None when a separator is missing."""
    fields = []
    rest = datagram
    for separator in SEPARATORS:
        at = rest.find(separator)
        if at < 0:
            return None
        fields.append(rest[:at])
        rest = rest[at + 1:]
    fields.append(rest)
    return dict(zip(FIELDS, fields))


def notice(code, host, target, diary, flag, text, date="1899-12-30"):
    return "%s|%s@%s[%s*%s]%s&%s" % (code, host, target, date, diary, flag, text)


def check_address(address):
    if address not in ALLOWED:
        raise SystemExit("refusing to send to " + address)


def shared_socket(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("", port))
    return s


def sender():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    return s


def encode(text):
    return text.encode("cp1252")


def main(argv):
    command = argv[1]
    port = int(argv[2])
    if command == "inject":
        address = argv[3]
        check_address(address)
        s = sender()
        for datagram in argv[4:]:
            s.sendto(encode(datagram), (address, port))
    elif command == "flood":
        address = argv[3]
        check_address(address)
        count = int(argv[4])
        data = encode(argv[5])
        s = sender()
        for _ in range(count):
            s.sendto(data, (address, port))
    elif command == "listen":
        seconds, out = float(argv[3]), argv[4]
        s = shared_socket(port)
        deadline = time.monotonic() + seconds
        with open(out, "w", encoding="cp1252", newline="\n") as f:
            print("ready", flush=True)
            while time.monotonic() < deadline:
                s.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    data, (address, _) = s.recvfrom(65536)
                except socket.timeout:
                    break
                text = data.decode("cp1252")
                f.write(address + "\t" + text + "\n")
                f.flush()
                if text.startswith("999|"):
                    break
    elif command == "answer":
        address, host, user, seconds = argv[3], argv[4], argv[5], float(argv[6])
        check_address(address)
        s = shared_socket(port)
        deadline = time.monotonic() + seconds
        print("ready", flush=True)
        while time.monotonic() < deadline:
            s.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, _ = s.recvfrom(65536)
            except socket.timeout:
                break
            fields = cut(data.decode("cp1252"))
            if fields is None:
                continue
            if fields["code"] == "999":
                break
            if fields["code"] == "100" and fields["host"] != host:
                answer = notice(101, host, fields["host"], fields["diary"], "$", host + "=" + user)
                s.sendto(encode(answer), (address, port))
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)

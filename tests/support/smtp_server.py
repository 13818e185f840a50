#!/usr/bin/python3
"""A local SMTP server for the mail tests, on 127.0.0.1 at a free port.

    smtp_server.py --dir DIR --mode plain|starttls|tls [--cert C --key K] [--user U --password P]
                   [--refuse ADDR ...]

Writes its port to DIR/port once it listens. Each message received goes to DIR/N.eml (the bytes as
received) and DIR/N.env (MAIL FROM, then one RCPT TO a line). Every AUTH attempt adds a line to
DIR/auth.log. Recipients given to --refuse are refused with 550. Runs until killed.
"""

import argparse
import asyncio
import os
import signal
import socket
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--dir', required=True)
    ap.add_argument('--mode', default='plain')
    ap.add_argument('--cert')
    ap.add_argument('--key')
    ap.add_argument('--user')
    ap.add_argument('--password')
    ap.add_argument('--refuse', nargs='*', default=[])
    args = ap.parse_args()
    out = args.dir
    refused = {a.lower() for a in args.refuse}
    count = [0]

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.lower() in refused:
                return '550 5.1.1 No such user here'
            envelope.rcpt_tos.append(address)
            return '250 OK'

        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            base = os.path.join(out, str(count[0]))
            with open(base + '.eml.part', 'wb') as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + '.env', 'w') as f:
                f.write('\n'.join([envelope.mail_from] + envelope.rcpt_tos) + '\n')
            os.rename(base + '.eml.part', base + '.eml')
            return '250 Message accepted for delivery'

    def authenticator(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(out, 'auth.log'), 'a') as f:
            secure = session.ssl is not None or server.transport.get_extra_info('sslcontext') is not None
            f.write('%s tls=%s\n' % (mechanism, secure))
        ok = (isinstance(auth_data, LoginPassword) and args.user is not None
              and auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    sock = socket.socket()
    sock.bind(('127.0.0.1', 0))
    port = sock.getsockname()[1]
    sock.close()

    kwargs = dict(hostname='127.0.0.1', port=port, authenticator=authenticator if args.user else None,
                  auth_require_tls=False, decode_data=False, enable_SMTPUTF8=False)
    if args.mode == 'starttls':
        kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    elif args.mode == 'tls':
        kwargs.update(ssl_context=context)
    controller = Controller(Handler(), server_hostname='localhost', **kwargs)
    controller.start()
    with open(os.path.join(out, 'port.part'), 'w') as f:
        f.write(str(port))
    os.rename(os.path.join(out, 'port.part'), os.path.join(out, 'port'))
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == '__main__':
    main()

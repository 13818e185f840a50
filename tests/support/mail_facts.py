#!/usr/bin/python3
"""Prints what Python's email module reads from a message file, one "key=value" a line:
headers (decoded), then for each leaf part its type, disposition, file name, Content-ID, the SHA-256 of
its decoded bytes and, for texts, the decoded text on one line."""

import email
import email.policy
import hashlib
import sys

with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
for key in ('From', 'To', 'Subject', 'Organization', 'X-mailer', 'MIME-Version', 'X-Unsent', 'Date', 'Message-ID'):
    print('%s=%s' % (key, msg.get(key, '')))
print('defects=%d' % len(msg.defects))
print('content-type=%s' % msg.get_content_type())
for i, part in enumerate(msg.walk()):
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True) or b''
    print('part=%s|%s|%s|%s|%s' % (part.get_content_type(), part.get_content_disposition(), part.get_filename(),
                                   part.get('Content-ID', ''), hashlib.sha256(data).hexdigest()))
    if part.get_content_maintype() == 'text':
        print('text=%s' % part.get_content().replace('\r', '').replace('\n', ' '))
    print('defects=%d' % len(part.defects))

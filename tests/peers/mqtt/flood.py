#!/usr/bin/env python3
"""A flooding MQTT publisher: COUNT messages as fast as the broker takes them, over one plain MQTT 3.1.1
connection at QoS 0 (no client library needed).

  flood.py --port PORT --topic TEMPLATE --payload TEMPLATE [--count N] [--pad BYTES] [--retain]
           [--key KEY --cipher FIELD] [--host 127.0.0.1]

In both templates "{n}" becomes the message number (0 … COUNT-1) and "{pad}" PAD bytes of "x". With --key the
value of the JSON field FIELD of each payload is enciphered with the chat's cipher (nonce, SHA-256 keystream,
Base64) after the templates are filled in; "--payload @FILE" reads the template from FILE. Prints
"flood: N messages, B bytes, S s" on standard error when done; exit 0 when every message was written.
"""
import argparse
import base64
import hashlib
import json
import os
import socket
import sys
import time


def remaining_length(n):
    out = bytearray()
    while True:
        byte, n = n % 128, n // 128
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def utf8_field(text):
    data = text.encode()
    return len(data).to_bytes(2, "big") + data


def packet(kind, body):
    return bytes([kind]) + remaining_length(len(body)) + body


def connect_packet(client_id):
    # Protocol "MQTT" level 4, clean session, keepalive 60 s.
    return packet(0x10, utf8_field("MQTT") + bytes([4, 0x02]) + (60).to_bytes(2, "big") + utf8_field(client_id))


def publish_packet(topic, payload, retain):
    return packet(0x30 | (0x01 if retain else 0), utf8_field(topic) + payload)


def encipher(text, key):
    plain = text.encode()
    nonce = os.urandom(16)
    stream = bytearray()
    block = 0
    while len(stream) < len(plain):
        stream += hashlib.sha256(key + nonce + block.to_bytes(4, "big")).digest()
        block += 1
    return base64.b64encode(nonce + bytes(a ^ b for a, b in zip(plain, stream))).decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--topic", required=True)
    ap.add_argument("--payload", required=True)
    ap.add_argument("--count", type=int, default=1)
    ap.add_argument("--pad", type=int, default=0)
    ap.add_argument("--retain", action="store_true")
    ap.add_argument("--key")
    ap.add_argument("--cipher", default="text")
    a = ap.parse_args()
    template = a.payload
    if template.startswith("@"):
        with open(template[1:], encoding="utf-8") as f:
            template = f.read()
    pad = "x" * a.pad
    key = a.key.encode() if a.key is not None else None

    sock = socket.create_connection((a.host, a.port), timeout=30)
    sock.sendall(connect_packet("flood-%d-%d" % (os.getpid(), int(time.time()))))
    ack = sock.recv(4)
    if len(ack) < 4 or ack[0] != 0x20 or ack[3] != 0:
        print("flood: connection refused (%r)" % ack, file=sys.stderr)
        return 1
    t0 = time.monotonic()
    sent = 0
    batch = bytearray()
    for n in range(a.count):
        topic = a.topic.replace("{n}", str(n))
        text = template.replace("{n}", str(n)).replace("{pad}", pad)
        if key is not None:
            message = json.loads(text)
            message[a.cipher] = encipher(message[a.cipher], key)
            text = json.dumps(message)
        batch += publish_packet(topic, text.encode(), a.retain)
        if len(batch) >= 1 << 16:
            sock.sendall(batch)
            sent += len(batch)
            batch.clear()
    sock.sendall(batch)
    sent += len(batch)
    # DISCONNECT: the broker delivers everything before it closes our side.
    sock.sendall(bytes([0xE0, 0]))
    sock.close()
    print("flood: %d messages, %d bytes, %.2f s" % (a.count, sent, time.monotonic() - t0), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

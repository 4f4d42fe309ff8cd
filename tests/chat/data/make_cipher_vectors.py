#!/usr/bin/env python3
"""Writes cipher_vectors.json: known answers for the chat field cipher, computed here with hashlib alone."""
import base64
import hashlib
import json
import struct


def encipher(text: str, key: bytes, nonce: bytes) -> str:
    data = text.encode("utf-8")
    stream = b""
    i = 0
    while len(stream) < len(data):
        stream += hashlib.sha256(key + nonce + struct.pack(">I", i)).digest()
        i += 1
    return base64.b64encode(nonce + bytes(a ^ b for a, b in zip(data, stream))).decode("ascii")


KEYS = {
    "home36": b"0f3a9c1e-7b22-4d6a-9e55-c0ffee123456",
    "empty": b"",
    "long61": bytes(range(33, 94)),
    "long130": bytes((i * 7 + 3) % 256 for i in range(130)),
}
TEXTS = [
    "",
    "a",
    "x" * 32,
    "y" * 33,
    "Grüße aus München 📻 — 73!",
    "line one\nline two\ttab",
    "".join(chr(0x20 + (i % 90)) for i in range(1000)),
]

vectors = []
for key_name, key in KEYS.items():
    for n, text in enumerate(TEXTS):
        nonce = hashlib.sha256(f"{key_name}/{n}".encode()).digest()[:16]
        vectors.append({
            "key_hex": key.hex(),
            "nonce_hex": nonce.hex(),
            "text": text,
            "field": encipher(text, key, nonce),
        })

with open("cipher_vectors.json", "w", encoding="utf-8") as f:
    json.dump(vectors, f, ensure_ascii=True, indent=1)
    f.write("\n")

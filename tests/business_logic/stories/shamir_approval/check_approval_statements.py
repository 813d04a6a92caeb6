#!/usr/bin/env python3
"""Checks Shamir approval statements independently of the program.

Reads from standard input a JSON object {"publicKey": <base64 Ed25519 public
key>, "statements": [{"configChange", "shamirConfigId", "signedAt", "approved",
"statement", "signature"}, ...]}. Each statement is rebuilt from its four values
with json.dumps (compact separators, non-ASCII kept), compared with the text the
program signed, and the program's signature (base64, detached Ed25519) is
verified over the rebuilt UTF-8 bytes with PyNaCl. Exit status 0 when every
statement passes, 1 otherwise (each failure is printed).
"""

import base64
import json
import sys

from nacl.exceptions import BadSignatureError
from nacl.signing import VerifyKey


def main() -> int:
    data = json.load(sys.stdin)
    key = VerifyKey(base64.b64decode(data["publicKey"], validate=True))
    failures = 0
    for index, item in enumerate(data["statements"]):
        rebuilt = json.dumps(
            {
                "configChange": item["configChange"],
                "shamirConfigId": item["shamirConfigId"],
                "signedAt": item["signedAt"],
                "approved": item["approved"],
            },
            separators=(",", ":"),
            ensure_ascii=False,
        )
        if rebuilt != item["statement"]:
            print(f"statement {index}: the signed text differs from json.dumps:\n  {item['statement']!r}\n  {rebuilt!r}")
            failures += 1
        try:
            key.verify(rebuilt.encode("utf-8"), base64.b64decode(item["signature"], validate=True))
        except BadSignatureError:
            print(f"statement {index}: the signature does not verify over the rebuilt text")
            failures += 1
    print(f"{len(data['statements'])} statements checked, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A browser extension's end of the local WebSocket bridge, written from the
wire description alone (python3-websockets, python3-nacl, python3-cryptography).

Runs one scenario against ws://127.0.0.1:<port>/<session> and prints one JSON
report line; the exit code is 0 when every check of the scenario held.

    extension_client.py --port P --session S --key BASE64 --scenario NAME [--vault N]
                        [--account ID] [--totp-secret BASE32]

The scenario "secure-setup" pairs first with the strengthened handshake: the
port and session come from the set-up link written in --link-file (by a fake
browser), the 6-digit code from --code; --port, --session and --key are then
ignored.
"""

import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import os
import struct
import sys
import time

import nacl.public
import nacl.pwhash
import nacl.secret
import nacl.utils
import urllib.parse
import websockets
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

GENERIC = "Incorrect request. This socket will be closed."
ORIGIN = "chrome-extension://tessaryntestclient"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def enc(key, text):
    data = text.encode("utf-8")
    if len(key) == 64:
        iv = os.urandom(16)
        padder = padding.PKCS7(128).padder()
        padded = padder.update(data) + padder.finalize()
        encryptor = Cipher(algorithms.AES(key[:32]), modes.CBC(iv)).encryptor()
        ct = encryptor.update(padded) + encryptor.finalize()
        mac = hmac.new(key[32:], iv + ct, hashlib.sha256).digest()
        return "formatK001-" + b64(mac) + b64(iv) + b64(ct)
    nonce = nacl.utils.random(24)
    box = nacl.secret.SecretBox(key).encrypt(data, nonce).ciphertext
    return "formatK002-" + b64(nonce) + "-" + b64(box)


def dec(key, text):
    if len(key) == 64:
        assert text.startswith("formatK001-"), "not formatK001"
        body = text[len("formatK001-"):]
        mac, iv, ct = base64.b64decode(body[:44]), base64.b64decode(body[44:68]), base64.b64decode(body[68:])
        assert hmac.compare_digest(mac, hmac.new(key[32:], iv + ct, hashlib.sha256).digest()), "bad HMAC"
        decryptor = Cipher(algorithms.AES(key[:32]), modes.CBC(iv)).decryptor()
        padded = decryptor.update(ct) + decryptor.finalize()
        unpadder = padding.PKCS7(128).unpadder()
        return (unpadder.update(padded) + unpadder.finalize()).decode("utf-8")
    assert text.startswith("formatK002-"), "not formatK002"
    _, nonce, box = text.split("-", 2)
    return nacl.secret.SecretBox(key).decrypt(base64.b64decode(box), base64.b64decode(nonce)).decode("utf-8")


def totp(secret_base32, at, step=30, digits=6):
    key = base64.b32decode(secret_base32.upper() + "=" * (-len(secret_base32) % 8))
    counter = struct.pack(">Q", int(at // step))
    digest = hmac.new(key, counter, hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    code = (struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF) % (10 ** digits)
    return str(code).zfill(digits)


class Session:
    def __init__(self, args):
        self.args = args
        self.key = base64.b64decode(args.key)
        self.request_id = 0
        self.pushes = []

    def url(self):
        return "ws://127.0.0.1:%d/%s" % (self.args.port, self.args.session)

    def connect(self, origin=ORIGIN):
        # Both awaitable and an asynchronous context manager.
        return websockets.connect(self.url(), origin=origin, max_size=None, ping_interval=None)

    async def frame(self, ws, payload):
        await ws.send(payload if isinstance(payload, str) else json.dumps(payload))
        while True:
            answer = json.loads(await asyncio.wait_for(ws.recv(), 20))
            if "encryptedMessage" in answer:
                self.pushes.append(json.loads(dec(self.key, answer["encryptedMessage"])))
                continue
            return answer

    async def call(self, ws, request):
        self.request_id += 1
        encrypted = enc(self.key, json.dumps(request))
        answer = await self.frame(ws, {"sessionId": self.args.session, "requestId": self.request_id,
                                       "encryptedRequest": encrypted})
        assert answer.get("requestId") == self.request_id, answer
        assert "encryptedResponse" in answer, answer
        return json.loads(dec(self.key, answer["encryptedResponse"])), encrypted


async def closed_with(ws):
    try:
        await asyncio.wait_for(ws.wait_closed(), 20)
    except asyncio.TimeoutError:
        return None
    return ws.close_code


async def secure_setup(s, args, report):
    """The strengthened handshake, then one read of credentials with the channel key."""
    with open(args.link_file, encoding="utf-8") as link_file:
        link = link_file.read().strip()
    query = urllib.parse.parse_qs(urllib.parse.urlparse(link).query)
    assert urllib.parse.urlparse(link).path == "/browser-channel-setup", link
    assert "key" not in query, "the strengthened link carries a key"
    s.args.port = int(query["port"][0])
    s.args.session = query["sessionId"][0]
    private = nacl.public.PrivateKey.generate()
    async with s.connect() as ws:
        answer = await s.frame(ws, {"sessionId": s.args.session,
                                    "extensionPublicKey": b64(bytes(private.public_key))})
        assert "protectedChannelSecret" in answer, answer
        protected = nacl.public.SealedBox(private).decrypt(base64.b64decode(answer["protectedChannelSecret"]))
        fields = protected.decode("ascii").split("-")
        assert fields[:2] == ["formatP003", "argon2id13"] and len(fields) == 9, fields[:4]
        assert (int(fields[2]), int(fields[3])) == (4, 268435456), fields[2:4]
        derived = nacl.pwhash.argon2id.kdf(64, args.code.encode("utf-8"), base64.b64decode(fields[4]),
                                           opslimit=4, memlimit=268435456)
        s.key = nacl.secret.SecretBox(derived[:32]).decrypt(base64.b64decode(fields[8]), base64.b64decode(fields[7]))
        assert len(s.key) == 32, len(s.key)
        answer = await s.frame(ws, {"sessionId": s.args.session,
                                    "extensionSetupCheck": enc(s.key, b64(bytes(private)))})
        assert answer == {"status": "ok"}, answer
        pong, _ = await s.call(ws, {"request": "ping"})
        assert pong == {"pong": True}, pong
        credentials, _ = await s.call(ws, {"request": "getAccountCredentials", "vaultId": args.vault,
                                           "accountId": args.account})
        report["credentials"] = sorted(credentials)


async def scenario(args):
    s = Session(args)
    report = {"scenario": args.scenario}
    if args.scenario == "secure-setup":
        await secure_setup(s, args, report)
    elif args.scenario == "session":
        async with s.connect() as ws:
            pong, _ = await s.call(ws, {"request": "ping"})
            assert pong == {"pong": True}, pong
            listing, _ = await s.call(ws, {"request": "getVaultListContent"})
            vaults = listing["persoVaults"] + listing["proVaults"]
            for vault in vaults:
                assert set(vault) >= {"id", "isLocked", "children"}, vault
                if vault["isLocked"]:
                    assert vault["children"] == [], vault
            report["vaults"] = [[v["id"], v["isLocked"]] for v in vaults]
            account = next(c for c in listing["persoVaults"][0]["children"] if c["type"] == "account")
            assert set(account) == {"type", "id", "name", "login", "redirectUrls", "hasPassword", "pwdLength",
                                    "passwordShield", "hasTotp", "canSeeSecrets", "canUpdateSecrets"}, account
            credentials, _ = await s.call(ws, {"request": "getAccountCredentials", "vaultId": args.vault,
                                               "accountId": args.account})
            assert credentials["passwordShield"] in ("weak", "medium", "strong", "unknown"), credentials
            report["login"] = credentials["login"]
            code, _ = await s.call(ws, {"request": "getAccountTotp", "vaultId": args.vault, "accountId": args.account})
            now = time.time()
            assert code["totp"] in (totp(args.totp_secret, now), totp(args.totp_secret, now - 30)), code
            generated, _ = await s.call(ws, {"request": "generateStrongPassword"})
            assert len(generated["generatedPassword"]) == 18, generated
            created, _ = await s.call(ws, {"request": "createAccountInVault", "vaultId": args.vault,
                                           "url": "https://client.example:8443/sign-up?x=1", "login": "py",
                                           "password": generated["generatedPassword"]})
            assert created == {"success": True}, created
            updated, _ = await s.call(ws, {"request": "updateAccountInVault", "vaultId": args.vault,
                                           "accountId": args.account, "newLogin": "py-login"})
            assert updated == {"success": True}, updated
            # The vault rebuilds after each write: the refresh notice follows.
            deadline = time.time() + 20
            while not any(p == {"msgFromApp": "forceRefresh"} for p in s.pushes) and time.time() < deadline:
                try:
                    answer = json.loads(await asyncio.wait_for(ws.recv(), 1))
                    if "encryptedMessage" in answer:
                        s.pushes.append(json.loads(dec(s.key, answer["encryptedMessage"])))
                except asyncio.TimeoutError:
                    pass
            assert {"msgFromApp": "forceRefresh"} in s.pushes, s.pushes
            report["pushes"] = len(s.pushes)
    elif args.scenario == "k001":
        async with s.connect() as ws:
            pong, encrypted = await s.call(ws, {"request": "ping"})
            assert pong == {"pong": True} and encrypted.startswith("formatK001-"), pong
    elif args.scenario == "foreign-origin":
        try:
            ws = await websockets.connect(s.url(), origin="https://evil.example", ping_interval=None)
            await ws.close()
            raise AssertionError("a web page's origin was accepted")
        except websockets.exceptions.InvalidStatusCode as error:
            report["status"] = error.status_code
            assert error.status_code == 403, error.status_code
    elif args.scenario == "unknown-session":
        async with s.connect() as ws:
            answer = await s.frame(ws, {"sessionId": "no-such-session", "requestId": 1,
                                        "encryptedRequest": enc(s.key, "{}")})
            assert answer == {"error": "unauthorized", "willClose": True}, answer
            report["close"] = await closed_with(ws)
            assert report["close"] == 4012, report
    elif args.scenario == "replay":
        async with s.connect() as first:
            _, captured = await s.call(first, {"request": "ping"})
            async with s.connect() as second:
                answer = await s.frame(second, {"sessionId": args.session, "requestId": 99,
                                                "encryptedRequest": captured})
                assert answer == {"error": GENERIC, "willClose": True}, answer
                report["close"] = await closed_with(second)
                assert report["close"] == 4012, report
            pong, _ = await s.call(first, {"request": "ping"})
            assert pong == {"pong": True}, pong
    elif args.scenario == "altered":
        async with s.connect() as ws:
            encrypted = enc(s.key, json.dumps({"request": "ping"}))
            altered = encrypted[:-3] + ("A" if encrypted[-3] != "A" else "B") + encrypted[-2:]
            answer = await s.frame(ws, {"sessionId": args.session, "requestId": 1, "encryptedRequest": altered})
            assert answer == {"error": GENERIC, "willClose": True}, answer
            report["close"] = await closed_with(ws)
    elif args.scenario == "malformed":
        async with s.connect() as ws:
            answer = await s.frame(ws, "{\"sessionId\": ")
            assert answer == {"error": GENERIC, "willClose": True}, answer
            report["close"] = await closed_with(ws)
            assert report["close"] == 4012, report
    elif args.scenario == "huge":
        async with s.connect() as ws:
            try:
                await ws.send(json.dumps({"sessionId": args.session, "requestId": 1,
                                          "encryptedRequest": "x" * (1024 * 1024 + 16)}))
                report["close"] = await closed_with(ws)
            except websockets.exceptions.ConnectionClosed as closed:
                # The server may close while the frame is still being sent.
                report["close"] = closed.rcvd.code if closed.rcvd else None
            assert report["close"] is not None and report["close"] != 1000, report
    else:
        raise AssertionError("unknown scenario " + args.scenario)
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--vault", type=int, default=1)
    parser.add_argument("--account", default="")
    parser.add_argument("--totp-secret", default="")
    parser.add_argument("--link-file", default="")
    parser.add_argument("--code", default="")
    args = parser.parse_args()
    try:
        report = asyncio.run(scenario(args))
    except Exception as error:  # the report names the failed check
        print(json.dumps({"scenario": args.scenario, "failed": repr(error)[:500]}))
        return 1
    print(json.dumps(report))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Signs a Tessadex release for the update feed, with Ed25519 (libsodium, through PyNaCl).

The private key never enters the repository: it lives in a file the publisher keeps
and names at run time.

  scripts/sign-release.py keygen KEYFILE
      Makes a key pair: the private key goes to KEYFILE (readable by its owner
      only); the public key is printed, for the build option TESSADEX_UPDATE_PUBLIC_KEY.

  scripts/sign-release.py release --key KEYFILE --feed FEED --version 0.2.0 \\
        --url https://…/tessadex_0.2.0_amd64.deb [--notes TEXT] [--minimum-system 12] PACKAGE
      Adds the package to the feed (made when missing; an entry of the same version
      is replaced) with its size, SHA-256 and signature, then signs the whole feed
      into FEED.sig. Publish FEED, FEED.sig and the package at their addresses.
"""
import argparse
import base64
import hashlib
import json
import os
import sys

import nacl.signing


def keygen(args):
    key = nacl.signing.SigningKey.generate()
    fd = os.open(args.keyfile, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as out:
        out.write(key.encode().hex() + "\n")
    print(key.verify_key.encode().hex())


def release(args):
    with open(args.key) as f:
        key = nacl.signing.SigningKey(bytes.fromhex(f.read().strip()))
    with open(args.package, "rb") as f:
        package = f.read()
    entry = {
        "version": args.version,
        "url": args.url,
        "size": len(package),
        "sha256": hashlib.sha256(package).hexdigest(),
        "signature": base64.b64encode(key.sign(package).signature).decode(),
        "notes": args.notes,
    }
    if args.minimum_system:
        entry["minimumSystem"] = args.minimum_system
    feed = {"releases": []}
    if os.path.exists(args.feed):
        with open(args.feed) as f:
            feed = json.load(f)
    feed["releases"] = [r for r in feed["releases"] if r.get("version") != args.version] + [entry]
    data = (json.dumps(feed, indent=2) + "\n").encode()
    with open(args.feed, "wb") as f:
        f.write(data)
    with open(args.feed + ".sig", "w") as f:
        f.write(base64.b64encode(key.sign(data).signature).decode() + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("keygen", help="make a key pair")
    make.add_argument("keyfile")
    make.set_defaults(run=keygen)
    sign = commands.add_parser("release", help="add a signed package to the feed and sign the feed")
    sign.add_argument("--key", required=True)
    sign.add_argument("--feed", required=True)
    sign.add_argument("--version", required=True)
    sign.add_argument("--url", required=True)
    sign.add_argument("--notes", default="")
    sign.add_argument("--minimum-system")
    sign.add_argument("package")
    sign.set_defaults(run=release)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    sys.exit(main())

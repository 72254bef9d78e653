"""Checks a built Debian package without installing it: extracts it into a private
folder as into / (dpkg-deb -x), starts the extracted program on a private X desktop
(Xvfb and openbox, as the end-to-end tests do) and waits, with a deadline, until it
answers its socket's handshake; then ends it, which must give status 0. The version
the program prints must be the package's.

Usage: python3 packaging/check_package.py tessadex_<version>_amd64.deb
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main(package):
    root = tempfile.mkdtemp(prefix="tessadex-package-")
    try:
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        program = os.path.join(root, "usr", "bin", "tessadex")
        # desktop.py starts the program that TESSADEX_BINARY names.
        os.environ["TESSADEX_BINARY"] = program
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))
        from desktop import Desktop, start_tessadex, stop_tessadex

        version = subprocess.run(["dpkg-deb", "-f", package, "Version"], capture_output=True, text=True,
                                 check=True).stdout.strip()
        printed = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.strip()
        if printed != f"Tessadex {version}":
            raise SystemExit(f"check-package: the program prints {printed!r}, the package is version {version}")
        desktop = Desktop(1280, 800, [("MAIN", 0, 0, 1280, 800, "screen")])
        program_on_desktop = None
        try:
            program_on_desktop = start_tessadex(desktop)
        finally:
            stop_tessadex(desktop, program_on_desktop)
        print(f"check-package: {os.path.basename(package)} ({os.path.getsize(package)} bytes): the extracted "
              "program answered on a private desktop and ended with status 0")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])

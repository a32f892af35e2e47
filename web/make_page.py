#!/usr/bin/env python3
"""Assembles the page into one HTML file that needs nothing else: the style, the script, the
worker (the WebAssembly glue with the WebAssembly itself in base64) and the icon go inline, and a
Content-Security-Policy allows exactly them and forbids every request to anywhere. Beside it
(--service-worker) the service worker that a served page registers, with the digest of the page
as its version; the page alone works from the disk as it is."""

import argparse
import base64
import hashlib
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("template", "style", "script", "shared", "worker", "wasm", "icon", "output"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--service-worker", nargs=2, metavar=("SOURCE", "OUTPUT"))
    args = parser.parse_args()

    def read(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    with open(args.wasm, "rb") as f:
        wasm = base64.b64encode(f.read()).decode()
    with open(args.icon, "rb") as f:
        icon = "data:image/png;base64," + base64.b64encode(f.read()).decode()
    style = read(args.style)
    # The script, after what it shares with the worker (which the worker has from its build).
    script = read(args.shared) + read(args.script)
    # The glue finds the WebAssembly in Module.wasmBinary and so never asks for a file.
    worker = ("var Module = {wasmBinary: Uint8Array.from(atob('" + wasm + "'), "
              "(c) => c.charCodeAt(0))};\n" + read(args.worker))
    for name, text in (("style", style), ("script", script), ("worker", worker)):
        if re.search(r"</(script|style)|<!--", text, re.IGNORECASE):
            sys.exit(f"make_page.py: the {name} holds a sequence that would end it in the page")

    # A blob worker lives under the page's policy: it may compile WebAssembly, and the page's
    # script may fetch, connect, submit or embed nothing. Served, the page registers its service
    # worker, names its manifest (whose icons the browser loads as images) and starts a streamed download in a
    # frame, each an address of its own origin; from the disk it asks for none of them.
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        "worker-src blob: 'self'",
        "manifest-src 'self'",
        "frame-src 'self'",
        "img-src data: 'self'",
        "connect-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    page = read(args.template)
    for key, value in (("@CSP@", policy), ("@ICON@", icon), ("@STYLE@", style),
                       ("@SCRIPT@", script), ("@WORKER@", worker)):
        if page.count(key) != 1:
            sys.exit(f"make_page.py: the template must hold {key} once")
        page = page.replace(key, value)
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    if args.service_worker:
        source, output = args.service_worker
        version = hashlib.sha256(page.encode()).hexdigest()[:16]
        with open(output, "w", encoding="utf-8", newline="\n") as f:
            f.write(read(source).replace("@VERSION@", version))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The page's encrypt and decrypt of a large file in headless Chromium beside linecipher-cli,
`openssl enc -aes-128-ctr` and `dd bs=2M conv=fsync` on the same file, taking turns run after
run, with the memory of the browser's processes.

The page is timed from the file being chosen (the chooser's change event, after a click on the
command's button) to the download being offered, inside the page (performance.now()); then the
download is saved and timed on its own. The worker runs in the page's renderer process: its
growth over the page just before the run is the worker's memory (the WebAssembly heap and the
blocks in flight); the result's Blob lives in the browser process.

Usage: bench/web_bench.py --page build/web/web/index.html --cli build/web-native/cli/linecipher-cli
       [--size-mb 100] [--runs 3]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "web"))
import page_test  # noqa: E402  (the test's driver of the page)

MEASURE = """
    window.benchTimes = {};
    if (!window.benchInstalled) {
      window.benchInstalled = true;
      window.addEventListener('change', () => { benchTimes.chosen = performance.now(); }, true);
      const row = document.getElementById('result-row');
      new MutationObserver(() => {
        if (!row.hidden) benchTimes.offered = performance.now();
      }).observe(row, {attributes: true, attributeFilter: ['hidden']});
    }"""


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def chromium_processes(driver_pid):
    """The browser process and its renderers, below the driver's process."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:  # Chromium rewrites its own
                cmdline = f.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        children.setdefault(ppid, []).append((int(entry), cmdline))
    found = {"browser": [], "renderer": []}
    todo = [driver_pid]
    while todo:
        for pid, cmdline in children.get(todo.pop(), []):
            todo.append(pid)
            kind = next((a[7:].decode() for a in cmdline if a.startswith(b"--type=")), None)
            if kind is None and cmdline and b"chrom" in cmdline[0]:
                found["browser"].append(pid)
            elif kind == "renderer":
                found["renderer"].append(pid)
    return found


class Sampler:
    """The peak resident memory of each kind of process while it runs."""

    def __init__(self, processes):
        self.processes = processes
        self.peak = {kind: 0 for kind in processes}
        self.running = True
        self.thread = threading.Thread(target=self.sample)

    def sample(self):
        while self.running:
            for kind, pids in self.processes.items():
                self.peak[kind] = max(self.peak[kind], sum(rss_kb(p) for p in pids))
            time.sleep(0.01)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.running = False
        self.thread.join()


def timed(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()
    page_test.ARGS = args

    work = Path(tempfile.mkdtemp(prefix="web_bench.", dir=os.environ.get("TMPDIR", "/var/tmp")))
    root = Path(__file__).resolve().parent.parent
    plain = work / "1.txt"
    subprocess.run([sys.executable, str(root / "bench" / "make_text.py"), str(plain),
                    str(args.size_mb)], check=True)
    cipher = work / "2.txt"
    subprocess.run([args.cli, "-q", "encrypt", "-i", str(plain), "-o", str(cipher)], check=True)
    print(f"input: 1.txt {plain.stat().st_size / 1e6:.1f} MB, 2.txt "
          f"{cipher.stat().st_size / 1e6:.1f} MB; {args.runs} runs, taking turns; load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")

    page = page_test.Page(str(work / "profile"))
    results = {name: [] for name in ("dd", "openssl", "cli encrypt", "cli decrypt",
                                     "page encrypt", "page decrypt", "page save 2.txt")}
    memory = {"renderer": [], "browser": []}
    try:
        page.open(Path(args.page).resolve().as_uri())
        openssl = ["openssl", "enc", "-aes-128-ctr", "-K", "000102030405060708090a0b0c0d0e0f",
                   "-iv", "00000000000000000000000000000000", "-in", str(plain), "-out",
                   str(work / "aes.bin")]
        for run in range(args.runs):
            results["dd"].append(timed(["dd", f"if={plain}", f"of={work / 'dd.bin'}", "bs=2M",
                                        "conv=fsync", "status=none"]))
            results["openssl"].append(timed(openssl))
            results["cli encrypt"].append(
                timed([args.cli, "-q", "encrypt", "-i", str(plain), "-o", str(work / "c2.txt")]))
            results["cli decrypt"].append(
                timed([args.cli, "-q", "decrypt", "-i", str(cipher), "-o", str(work / "c1.txt")]))
            for command, source in (("encrypt", plain), ("decrypt", cipher)):
                page.js(MEASURE)
                processes = chromium_processes(page.driver.service.process.pid)
                idle = {kind: sum(rss_kb(p) for p in pids) for kind, pids in processes.items()}
                with Sampler(processes) as sampler:
                    page.click("BPlim" if command == "encrypt" else "BRPlim")
                    page.choose(source)
                    page.wait_box(600)
                times = page.js("return benchTimes")
                results["page " + command].append((times["offered"] - times["chosen"]) / 1000)
                if command == "encrypt":
                    for kind in memory:
                        memory[kind].append((sampler.peak[kind] - idle[kind]) / 1024)
                page.close_box()
                if command == "encrypt":
                    start = time.perf_counter()
                    saved = page.download(work / "downloads" / str(run))
                    results["page save 2.txt"].append(time.perf_counter() - start)
                    if saved.stat().st_size != cipher.stat().st_size:
                        sys.exit("web_bench: the page's 2.txt has not the CLI's size")
                    saved.unlink()
                # A fresh file choice for the next run: the page keeps the chosen file.
                page.open(Path(args.page).resolve().as_uri())
    finally:
        page.quit()
        subprocess.run(["rm", "-rf", str(work)], check=False)

    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    cli_encrypt = statistics.median(results["cli encrypt"])
    cli_decrypt = statistics.median(results["cli decrypt"])
    print("| what | median (s) | runs (s) | ratio |")
    print("| --- | --- | --- | --- |")
    for name, values in results.items():
        ratio = ""
        if name == "page encrypt":
            ratio = f"{statistics.median(values) / cli_encrypt:.2f}x CLI encrypt"
        elif name == "page decrypt":
            ratio = f"{statistics.median(values) / cli_decrypt:.2f}x CLI decrypt"
        runs = ", ".join(f"{v:.2f}" for v in values)
        print(f"| {name} | {statistics.median(values):.2f} | {runs} | {ratio} |")
    print("memory during the page's encrypt, peak over the page just before: renderers (the "
          "page and its worker) " + ", ".join(f"+{m:.0f}" for m in memory["renderer"]) +
          " MB; browser process " + ", ".join(f"+{m:.0f}" for m in memory["browser"]) + " MB")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The page's encrypt and decrypt of a large file in a browser engine (Chromium, Firefox or
WebKit, driven as tests/web/page_test.py drives them) beside linecipher-cli, `openssl enc
-aes-128-ctr` and `dd bs=2M conv=fsync` on the same file, taking turns run after run, with the
memory of the browser's processes.

The page is timed from the file being chosen (the chooser's change event, after a click on the
command's button) to its completion box, inside the page (performance.now()); in Chromium the
download is then saved and timed on its own. With --streamed (Chromium) the result is written
into a file as it is made, a file of the origin-private file system standing in for the save
picker's, on the page served from 127.0.0.1, and no download is assembled. Memory is the peak
resident size of all the browser's processes over their size just before the run; processor
time is the user and system time that they used in it, beside the time it took (on 2 cores, a
page whose processor time is twice its time had nothing left to wait for). The CLI's outputs are
new files each run, as the page's are.

Usage: bench/web_bench.py --page build/web/web/index.html --cli build/web-native/cli/linecipher-cli
       [--engine chromium|firefox|webkit] [--streamed] [--size-mb 100 [--repeat 1]] [--runs 3]
       [--puppeteer build/npm]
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
      const box = document.getElementById('box');
      new MutationObserver(() => {
        if (box.open) benchTimes.offered = performance.now();
      }).observe(box, {attributes: true, attributeFilter: ['open']});
    }"""

# The file of the origin-private file system that stands in for the picked one.
STREAM_TO_PRIVATE_FILE = """
    window.linecipherSavePicker = async (options) =>
        (await navigator.storage.getDirectory()).getFileHandle('bench-' + options.suggestedName,
                                                               {create: true});"""
SAVED_SIZE = """
    const done = arguments[arguments.length - 1];
    navigator.storage.getDirectory().then((d) => d.getFileHandle(arguments[0]))
        .then((h) => h.getFile()).then((f) => done(f.size), (e) => done(-1));"""


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def browser_processes(driver_pid):
    """Every process below the driver's (the browser's, its renderers and helpers), and of them
    Chromium's renderers."""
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
    found = {"all": [], "renderer": []}
    todo = [driver_pid]
    while todo:
        for pid, cmdline in children.get(todo.pop(), []):
            todo.append(pid)
            found["all"].append(pid)
            if b"--type=renderer" in cmdline:
                found["renderer"].append(pid)
    return found


def cpu_seconds(pids):
    """The processor time that these processes have used so far, user and system."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def driver_pid(page):
    driver = page.driver
    return driver.process.pid if hasattr(driver, "process") else driver.driver.service.process.pid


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
    parser.add_argument("--engine", choices=("chromium", "firefox", "webkit"), default="chromium")
    parser.add_argument("--streamed", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--puppeteer", default=str(Path(__file__).resolve().parent.parent /
                                                   "build" / "npm"))
    parser.add_argument("--webkitdriver", default="/usr/bin/WebKitWebDriver")
    parser.add_argument("--minibrowser",
                        default="/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
    args = parser.parse_args()
    page_test.ARGS = args

    work = Path(tempfile.mkdtemp(prefix="web_bench.", dir=os.environ.get("TMPDIR", "/var/tmp")))
    root = Path(__file__).resolve().parent.parent
    plain = work / "1.txt"
    # A large input is the text of --size-mb / --repeat MB, repeated.
    subprocess.run([sys.executable, str(root / "bench" / "make_text.py"), str(plain),
                    str(args.size_mb / args.repeat)], check=True)
    if args.repeat > 1:
        piece = plain.read_bytes()
        with open(plain, "wb") as f:
            for _ in range(args.repeat):
                f.write(piece)
        del piece
    cipher = work / "2.txt"
    subprocess.run([args.cli, "-q", "encrypt", "-i", str(plain), "-o", str(cipher)], check=True)
    print(f"input: 1.txt {plain.stat().st_size / 1e6:.1f} MB, 2.txt "
          f"{cipher.stat().st_size / 1e6:.1f} MB; {args.runs} runs, taking turns; load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")

    page = page_test.Page(args.engine, str(work / "profile"))
    results = {name: [] for name in ("dd", "openssl", "cli encrypt", "cli decrypt",
                                     "page encrypt", "page decrypt", "page save 2.txt")}
    memory = {"all": [], "renderer": []}
    cpu = {"encrypt": [], "decrypt": []}
    server = None
    url = Path(args.page).resolve().as_uri()
    if args.streamed or args.engine == "webkit":
        server, base = page_test.serve(Path(args.page).resolve().parent)
        url = base + "/" + Path(args.page).name
    try:
        page.open(url)
        openssl = ["openssl", "enc", "-aes-128-ctr", "-K", "000102030405060708090a0b0c0d0e0f",
                   "-iv", "00000000000000000000000000000000", "-in", str(plain), "-out",
                   str(work / "aes.bin")]
        for run in range(args.runs):
            results["dd"].append(timed(["dd", f"if={plain}", f"of={work / 'dd.bin'}", "bs=2M",
                                        "conv=fsync", "status=none"]))
            results["openssl"].append(timed(openssl))
            # Each a new file, as the page's are: a CLI replacing its last output keeps that
            # one in the trash when it is newer than the input, which is a copy more.
            for output in (work / "c2.txt", work / "c1.txt"):
                output.unlink(missing_ok=True)
            results["cli encrypt"].append(
                timed([args.cli, "-q", "encrypt", "-i", str(plain), "-o", str(work / "c2.txt")]))
            results["cli decrypt"].append(
                timed([args.cli, "-q", "decrypt", "-i", str(cipher), "-o", str(work / "c1.txt")]))
            for command, source in (("encrypt", plain), ("decrypt", cipher)):
                page.js(MEASURE)
                if args.streamed:
                    page.js(STREAM_TO_PRIVATE_FILE)
                processes = browser_processes(driver_pid(page))
                idle = {kind: sum(rss_kb(p) for p in pids) for kind, pids in processes.items()}
                used = cpu_seconds(processes["all"])
                with Sampler(processes) as sampler:
                    page.click("BPlim" if command == "encrypt" else "BRPlim")
                    page.choose(source)
                    page.wait_box(1800)
                cpu[command].append(cpu_seconds(processes["all"]) - used)
                times = page.js("return benchTimes")
                results["page " + command].append((times["offered"] - times["chosen"]) / 1000)
                if command == "encrypt":
                    for kind in memory:
                        memory[kind].append((sampler.peak[kind] - idle[kind]) / 1024)
                page.close_box()
                if command == "encrypt" and args.streamed:
                    size = page.driver.js_async(SAVED_SIZE, "bench-2.txt")
                    if size != cipher.stat().st_size:
                        sys.exit(f"web_bench: the streamed 2.txt has {size} bytes, not the CLI's")
                elif command == "encrypt" and args.engine == "chromium":
                    start = time.perf_counter()
                    saved = page.download(work / "downloads" / str(run))
                    results["page save 2.txt"].append(time.perf_counter() - start)
                    if saved.stat().st_size != cipher.stat().st_size:
                        sys.exit("web_bench: the page's 2.txt has not the CLI's size")
                    saved.unlink()
                elif command == "encrypt":
                    size = page.js("return keptResults.at(-1).size")
                    if size != cipher.stat().st_size:
                        sys.exit("web_bench: the page's 2.txt has not the CLI's size")
                # A fresh file choice for the next run: the page keeps the chosen file.
                page.open(url)
    finally:
        page.quit()
        if server:
            server.terminate()
        subprocess.run(["rm", "-rf", str(work)], check=False)

    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    cli_encrypt = statistics.median(results["cli encrypt"])
    cli_decrypt = statistics.median(results["cli decrypt"])
    print("| what | median (s) | runs (s) | ratio |")
    print("| --- | --- | --- | --- |")
    for name, values in results.items():
        if not values:
            continue
        ratio = ""
        if name.startswith("page ") and name[5:] in cpu:
            ratio = "; processor " + ", ".join(f"{c:.2f}" for c in cpu[name[5:]]) + " s"
        if name == "page encrypt":
            ratio = f"{statistics.median(values) / cli_encrypt:.2f}x CLI encrypt" + ratio
        elif name == "page decrypt":
            ratio = f"{statistics.median(values) / cli_decrypt:.2f}x CLI decrypt" + ratio
        runs = ", ".join(f"{v:.2f}" for v in values)
        print(f"| {name} | {statistics.median(values):.2f} | {runs} | {ratio} |")
    print(f"{args.engine}{', streamed' if args.streamed else ''}: memory during the page's "
          "encrypt, peak over the browser just before: all its processes " +
          ", ".join(f"+{m:.0f}" for m in memory["all"]) + " MB; Chromium's renderers (the page "
          "and its worker) " + ", ".join(f"+{m:.0f}" for m in memory["renderer"]) + " MB")

if __name__ == "__main__":
    main()

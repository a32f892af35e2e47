#!/usr/bin/env python3
"""The page's encrypt and decrypt of a large file in a browser engine (Chromium, Firefox or
WebKit, driven as tests/web/page_test.py drives them) beside linecipher-cli, `openssl enc
-aes-128-ctr` and `dd bs=2M conv=fsync` on the same file, taking turns run after run, with the
memory of all the browser's processes. More pages (`--page` again) take turns with it, such as
the floor page (bench/floor_page.html), which does only the browser's input and output that the
page must do: the same reads, an output of the same size in the same parts, saved the same ways.

A page is timed from the file being chosen (the chooser's change event, after a click on the
command's button) to its completion box, inside the page (performance.now()), and then, for a
download, from the click on the download's link (or, for one that the page's service worker
streams, from the box) to the saved file complete on the disk: the CLI's size, and no partial
file of the browser's left beside it. Chromium saves into a folder set over the DevTools
protocol, Firefox into its profile's folder (the bridge's preferences), WebKit into the XDG
download folder, which tests/web/page_test.py points at a folder of its own. With --streamed
(Chromium) the result is written into a file as it is made, a file of the origin-private file
system standing in for the save picker's, on the page served from 127.0.0.1, and no download is
assembled: the file is complete at the box. With --service-worker the pages are served and their
service worker streams the download (the page's own choice: not in Firefox). Memory is the peak
resident size of all the browser's processes (every process below the driver: the browser, its
renderers, content, web and network processes) over their size just before the command;
processor time is the user and system time that they used in it, beside the time it took. The
CLI's outputs are new files each run, as the page's are. A page whose file holds @STREAM_BLOCKS@
(the floor page) gets the page's stream reader (web/stream_blocks.js) there, in a copy of the
page in the bench's folder, beside the files of the page's folder (its service worker).

Usage: bench/web_bench.py --page [LABEL=]build/web/web/index.html [--page bench/floor_page.html]
       --cli build/web-native/cli/linecipher-cli [--engine chromium|firefox|webkit]
       [--streamed | --served | --service-worker] [--size-mb 100 [--repeat 1]] [--runs 3]
       [--puppeteer build/npm]
"""

import argparse
import os
import shutil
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
    Chromium's renderers. Only their command lines are read: reading another process's can wait
    for as long as that process holds its memory map (another program's, stuck in the disk)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(entry))
    found = {"all": [], "renderer": []}
    todo = [driver_pid]
    while todo:
        for pid in children.get(todo.pop(), []):
            todo.append(pid)
            found["all"].append(pid)
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:  # Chromium rewrites its own
                    cmdline = f.read().replace(b"\0", b" ").split()
            except OSError:
                continue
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


# The names of a download that the browser has not finished saving: Chromium's "Unconfirmed
# N.crdownload", Firefox's "2.txt.part" (beside an empty "2.txt"), WebKit's "2.txt.wkdownload".
PARTIAL_SUFFIXES = (".crdownload", ".part", ".wkdownload", ".download")


def save_download(page, folder, name, size, start=None):
    """Waits for the download `name` in `folder` to be complete: `size` bytes, and no partial file
    of the browser's left there; without `start`, first clicks the download's link. Gives its
    path and the time from the click or `start`."""
    target = folder / name
    if start is None:
        start = time.perf_counter()
        page.click("download")
    deadline = start + 60 + size / 5e6
    while True:
        try:
            complete = target.stat().st_size == size and not any(
                entry.name.endswith(PARTIAL_SUFFIXES) for entry in os.scandir(folder))
        except OSError:
            complete = False
        if complete:
            return target, time.perf_counter() - start
        if time.perf_counter() > deadline:
            return None, 0.0
        time.sleep(0.005)


def process_names(pids):
    """How many processes of each program: what the memory covers."""
    names = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return ", ".join(f"{name} x{count}" if count > 1 else name
                     for name, count in sorted(names.items()))


def page_copy(path, folder, root, app):
    """The page itself, or where it holds @STREAM_BLOCKS@ (the floor page) a copy in `folder`
    with the page's stream reader there, beside the files of the page's folder `app` (its
    service worker and the files that it keeps), if any."""
    text = Path(path).read_text(encoding="utf-8")
    if "@STREAM_BLOCKS@" not in text:
        return Path(path).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    if app:
        for entry in app.iterdir():
            if entry.is_file():
                shutil.copy(entry, folder / entry.name)
    copy = folder / Path(path).name
    copy.write_text(text.replace("@STREAM_BLOCKS@", (root / "web" / "stream_blocks.js")
                                 .read_text(encoding="utf-8")), encoding="utf-8")
    return copy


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


def page_label(given):
    """A --page: LABEL=PATH, or PATH labelled by its file's name (the floor page: "floor")."""
    label, _, path = given.rpartition("=")
    if not label:
        label = "floor" if Path(path).name == "floor_page.html" else Path(path).stem
    return label, path


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", action="append", required=True,
                        help="[LABEL=]PATH, again for more pages taking turns")
    parser.add_argument("--cli", required=True)
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--engine", choices=("chromium", "firefox", "webkit"), default="chromium")
    parser.add_argument("--streamed", action="store_true")
    parser.add_argument("--served", action="store_true",
                        help="the pages from 127.0.0.1 rather than file:// (--streamed is)")
    parser.add_argument("--service-worker", action="store_true",
                        help="served, the download streamed by the page's service worker")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--puppeteer", default=str(Path(__file__).resolve().parent.parent /
                                                   "build" / "npm"))
    parser.add_argument("--webkitdriver", default="/usr/bin/WebKitWebDriver")
    parser.add_argument("--minibrowser",
                        default="/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
    args = parser.parse_args()
    page_test.ARGS = args
    pages = [page_label(given) for given in args.page]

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
    decrypted = work / "decrypted.txt"
    subprocess.run([args.cli, "-q", "decrypt", "-i", str(cipher), "-o", str(decrypted)],
                   check=True)
    # What each command makes, the size the floor page makes too.
    made = {"encrypt": cipher.stat().st_size, "decrypt": decrypted.stat().st_size}
    print(f"input: 1.txt {plain.stat().st_size / 1e6:.1f} MB, 2.txt "
          f"{cipher.stat().st_size / 1e6:.1f} MB; {args.runs} runs, taking turns; load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")

    page = page_test.Page(args.engine, str(work / "profile"))
    # Where the downloads are saved: Chromium's folder is set over the DevTools protocol once the
    # page is open, WebKit's is the XDG download folder (tests/web/page_test.py sets both to its
    # `incoming`), Firefox's is its profile's folder (tests/web/bidi_bridge.mjs sets it so).
    downloads = work / "profile" if args.engine == "firefox" else page.incoming
    results = {name: [] for name in ("dd", "openssl", "cli encrypt", "cli decrypt")}
    memory = {}
    cpu = {}
    servers = []
    urls = {}
    served = args.streamed or args.served or args.service_worker
    # The folder of the page that has a service worker beside it, whose files the floor gets.
    app = next((Path(path).resolve().parent for _, path in pages
                if (Path(path).resolve().parent / "service-worker.js").exists()), None)
    for label, path in pages:
        path = page_copy(path, work / "pages" / label, root, app)
        if served:
            server, base = page_test.serve(Path(path).resolve().parent)
            servers.append(server)
            urls[label] = base + "/" + Path(path).name
        else:
            urls[label] = Path(path).resolve().as_uri()
    covered = ""
    ways = set()
    hangs = {}
    try:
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
            if args.engine == "webkit" and run > 0:
                # A new MiniBrowser each run: its bar of downloads grows with each one, until it
                # hides the page's buttons from the driver.
                page.quit()
                page = page_test.Page(args.engine, str(work / "profile"))
            for label, _ in pages:
                page.open(urls[label])
                if args.service_worker:
                    page.wait(lambda: page.js("return navigator.serviceWorker.controller !== null"),
                              timeout=30, what="the service worker to control the page")
                if args.engine == "chromium" and not args.streamed:
                    page.driver.driver.execute_cdp_cmd(
                        "Browser.setDownloadBehavior",
                        {"behavior": "allow", "downloadPath": str(downloads)})
                for command, source in (("encrypt", plain), ("decrypt", cipher)):
                    name = f"{label} {command}"
                    page.js(MEASURE)
                    page.js("window.floorOutputBytes = arguments[0]", made[command])
                    if args.streamed:
                        page.js(STREAM_TO_PRIVATE_FILE)
                    if args.service_worker:  # the page's own choice (page_test.py makes none)
                        page.js("delete window.linecipherServiceWorkerDownload")
                    processes = browser_processes(driver_pid(page))
                    idle = {kind: sum(rss_kb(p) for p in pids) for kind, pids in processes.items()}
                    used = cpu_seconds(processes["all"])
                    with Sampler(processes) as sampler:
                        page.click("BPlim" if command == "encrypt" else "BRPlim")
                        page.choose(source)
                        try:
                            page.wait_box(60 + args.size_mb * 0.3)
                            hung = False
                        except TimeoutError:
                            hung = True
                        if not hung:
                            boxed = time.perf_counter()
                            # A download offered by its link, one the service worker streams (the
                            # browser saves it as it goes), or the picked file (complete at the box).
                            way = page.js("return document.documentElement.dataset.saving || ''")
                            ways.add(way or "download")
                            page.close_box()
                            saving = 0.0
                            saved = None
                            file = "2.txt" if command == "encrypt" else "1.txt"
                            if way == "service-worker":
                                saved, saving = save_download(page, downloads, file, made[command],
                                                              boxed)
                            elif not args.streamed:
                                saved, saving = save_download(page, downloads, file, made[command])
                            covered = process_names(browser_processes(driver_pid(page))["all"])
                            hung = way != "picker" and saved is None
                    if hung:
                        # Counted apart, so that the other runs still count.
                        print(f"run {run + 1}: {name} did not end or was not saved",
                              file=sys.stderr, flush=True)
                        hangs.setdefault(name, 0)
                        hangs[name] += 1
                        page.open(urls[label])
                        continue
                    if way == "service-worker" or not args.streamed:
                        saved.unlink()
                    cpu.setdefault(name, []).append(cpu_seconds(processes["all"]) - used)
                    times = page.js("return benchTimes")
                    results.setdefault(name, []).append(
                        (times["offered"] - times["chosen"]) / 1000 + saving)
                    memory.setdefault(name, []).append(
                        (sampler.peak["all"] - idle["all"]) / 1024)
                    print(f"run {run + 1}: {name} {results[name][-1]:.2f} s, "
                          f"+{memory[name][-1]:.0f} MB, {way or 'download'}", file=sys.stderr,
                          flush=True)
                    if args.streamed:
                        size = page.driver.js_async(SAVED_SIZE, "bench-" + ("2.txt" if command ==
                                                                           "encrypt" else "1.txt"))
                    else:
                        size = made[command]  # the saved file's, above
                    if size != made[command]:
                        sys.exit(f"web_bench: {label}'s {command} made {size} bytes, not "
                                 f"{made[command]}")
                    # A fresh file choice for the next command: the page keeps the chosen file.
                    page.open(urls[label])
    finally:
        page.quit()
        for server in servers:
            server.terminate()
        subprocess.run(["rm", "-rf", str(work)], check=False)

    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    print(f"{args.engine}, {' and '.join(sorted(ways))}, "
          f"{'served' if served else 'file://'}; a page's time from the file chosen to the file "
          f"complete on the disk; the memory of {covered}")
    for name, count in hangs.items():
        print(f"{name}: {count} of {args.runs} runs did not end or were not saved (not "
              "counted)")
    print("| what | median (s) | runs (s) | ratio | processor (s) | memory, all processes (MB) |")
    print("| --- | --- | --- | --- | --- | --- |")
    for name, values in results.items():
        if not values:
            continue
        ratio = ""
        command = name.rsplit(" ", 1)[-1]
        if name in cpu:
            cli = statistics.median(results["cli " + command])
            ratio = f"{statistics.median(values) / cli:.2f}x CLI"
            floor = results.get("floor " + command)
            if floor and not name.startswith("floor "):
                ratio += f", {statistics.median(values) / statistics.median(floor):.2f}x floor"
        runs = ", ".join(f"{v:.2f}" for v in values)
        processor = ", ".join(f"{c:.2f}" for c in cpu.get(name, []))
        held = ", ".join(f"+{m:.0f}" for m in memory.get(name, []))
        print(f"| {name} | {statistics.median(values):.2f} | {runs} | {ratio} | {processor} | "
              f"{held} |")


if __name__ == "__main__":
    main()

// The page: the window's two commands on a file that the user chooses or drops, run by the
// worker, whose messages it shows in boxes as the window does. Where the browser lets a page
// write a file as it goes (showSaveFilePicker), the page asks where to save the result before
// the command starts and writes each part to that file as the worker makes it; elsewhere it
// keeps each part as a Blob and offers the result as a download; served (http or https), its
// service worker streams the result into the browser's download instead (service-worker.js),
// and keeps the page for offline use. Every text about a command comes from the worker.
(() => {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const form = $('Form1');
  const BPlim = $('BPlim');
  const BRPlim = $('BRPlim');
  const Bkluch = $('Bkluch');
  const BMKey = $('BMKey');
  const E1 = $('E1');
  const ListBox2 = $('ListBox2');
  const ProgressBar1 = $('ProgressBar1');
  const bar = $('ProgressBar1-bar');
  const chooser = $('chooser');
  const chosenName = $('chosen');
  const download = $('download');
  const resultRow = $('result-row');
  const plainUtf8 = $('plain-utf8');

  let chosen = null;    // the file the commands work on
  let running = null;   // the file of the command under way
  let blocks = null;    // and the page's reader of it, where the worker cannot read it
  let waiting = null;   // the command to start once a file is chosen
  let busy = true;      // a command runs, or the worker is not ready yet
  let title = '';       // the caption of the box for failures the commands do not name
  let resultUrl = null;
  let sink = null;       // the writable of the file the result streams into, or null
  let sinkChain = null;  // the writes to it, one after another
  let sinkFailure = null;
  let parts = [];        // or the Blobs of the download, as the worker makes them
  let partsFailure = null;

  // The decrypted text is saved as the visitor's system keeps text, as the programs write it:
  // Windows-1251 on Windows, UTF-8 elsewhere. The option changes it.
  const platform = (navigator.userAgentData && navigator.userAgentData.platform) ||
                   navigator.platform || '';
  const windows = /^win/i.test(platform);
  if (!windows) plainUtf8.checked = true;
  // Its lines end as the system's text does: CR LF on Windows and in Windows-1251, LF elsewhere.
  const plainLf = $('plain-lf');
  const systemLineEnds = () => { plainLf.checked = !windows && plainUtf8.checked; };
  systemLineEnds();
  for (const radio of document.querySelectorAll('input[name="plain"]')) {
    radio.addEventListener('change', systemLineEnds);
  }

  function fault(text) {
    const p = $('fault');
    p.textContent = text;
    p.hidden = false;
  }

  // A message box with one OK button, modal to the page; resolves when it is closed.
  function messageBox(text, caption, error) {
    const box = $('box');
    $('box-caption').textContent = caption;
    $('box-text').textContent = text;
    $('box-icon').className = 'icon ' + (error ? 'error' : 'information');
    return new Promise((resolve) => {
      box.addEventListener('close', () => resolve(), {once: true});
      box.showModal();
      $('box-ok').focus();
    });
  }
  $('box-ok').addEventListener('click', () => $('box').close());

  function setProgress(position, max) {
    ProgressBar1.setAttribute('aria-valuemax', String(max));
    ProgressBar1.setAttribute('aria-valuenow', String(position));
    bar.style.width = (max > 0 ? Math.min(100, (position / max) * 100) : 0) + '%';
  }

  function showLines(text) {
    ListBox2.replaceChildren();
    const lines = text.split('\n');
    lines.pop();  // every line ends with LF
    for (const line of lines) {
      const item = document.createElement('div');
      item.setAttribute('role', 'option');
      item.textContent = line;
      ListBox2.append(item);
    }
    ListBox2.scrollTop = ListBox2.scrollHeight;  // the last line is the one in view
  }

  function setBusy(value) {
    busy = value;
    for (const control of [BPlim, BRPlim, $('choose')]) control.disabled = value;
  }

  function choose(file) {
    chosen = file;
    chosenName.textContent = file.name + ' (' + file.size.toLocaleString('ru-RU') + ' байт)';
  }

  // The seed for the header numbers that a test may fix (a decimal string), or null.
  function testSeed() {
    const seed = globalThis.linecipherHeaderSeed;
    if (seed === undefined || seed === null) return null;
    const value = BigInt(seed);
    return [Number(value >> 32n), Number(value & 0xffffffffn)];
  }

  // The most bytes of a result that the page assembles for a download: half the memory that the
  // browser says the device has (Chromium says it, up to 8 GB), or half of 4 GB (2 GB on a touch
  // screen) where it says nothing. A test may lower it (linecipherDownloadLimit).
  function downloadLimit() {
    if (globalThis.linecipherDownloadLimit) return Number(globalThis.linecipherDownloadLimit);
    const gigabytes =
        navigator.deviceMemory || (matchMedia('(pointer: coarse)').matches ? 2 : 4);
    return gigabytes * 2 ** 29;
  }

  // The file that the result is written into as it is made: the one the visitor picks, or null
  // where the browser has no picker or gives none now (no click to answer, say); a test may
  // stand in a picker of its own, or none (linecipherSavePicker, null). Rejects when the visitor
  // cancels.
  async function saveTarget(name) {
    const picker = 'linecipherSavePicker' in globalThis ? globalThis.linecipherSavePicker
                                                        : globalThis.showSaveFilePicker;
    if (!picker) return null;
    let handle;
    try {
      handle = await picker({
        suggestedName: name,
        types: [{description: 'Текст', accept: {'text/plain': ['.txt']}}],
      });
    } catch (e) {
      if (e && e.name === 'AbortError') throw e;
      return null;
    }
    return await handle.createWritable();
  }

  // The service worker of a served page: registered at once, it keeps the page and its app
  // files for offline use (the manifest's link is added here, so that the page opened from the
  // disk asks for nothing). A promise of the active worker, or of null where there is none.
  const served = /^https?:$/.test(location.protocol) && 'serviceWorker' in navigator;
  let serviceWorker = Promise.resolve(null);
  if (served) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.append(manifest);
    serviceWorker = navigator.serviceWorker.register('service-worker.js')
                        .then(activeWorker, () => null);
  }
  // The registration's active worker, once it is active: null if it never is (a file it keeps
  // is missing on the server, say).
  function activeWorker(registration) {
    const worker = registration.active || registration.waiting || registration.installing;
    if (!worker) return null;
    return new Promise((resolve) => {
      const settle = () => {
        if (worker.state === 'activated') resolve(worker);
        if (worker.state === 'redundant') resolve(null);
      };
      worker.addEventListener('statechange', settle);
      settle();
    });
  }

  // Whether the service worker streams the download: not in Firefox, which was seen to stop a
  // service worker in the middle of a long download, and, with messages that keep it running,
  // to save the streamed download slower than a Blob and with as much memory. A test may decide
  // (linecipherServiceWorkerDownload).
  function streamsDownloads() {
    if ('linecipherServiceWorkerDownload' in globalThis) {
      return !!globalThis.linecipherServiceWorkerDownload;
    }
    return !/\bFirefox\//.test(navigator.userAgent);
  }

  // The result as a download that the service worker answers a frame's address with, fed a part
  // at a time: the writable of the file the result streams into, as createWritable gives one. A
  // part goes only once the download asks for the next (so that a part or two are on their
  // way), and its buffer goes with it through the download's port, beside a message to the
  // service worker itself that keeps it running. A download the visitor cancels makes the
  // writes fail.
  let downloadFrame = null;  // the frame of the last download, kept until the next one starts
  let downloads = 0;         // the downloads started, which name them
  class StreamedDownload {
    constructor(active, name) {
      this.active = active;
      this.name = name;
      this.port = null;       // to the download under way, once it is started
      this.pulls = 0;         // the parts it has asked for and not yet got
      this.wake = null;       // the write that waits for it
      this.failure = null;
    }
    async start() {
      const channel = new MessageChannel();
      this.port = channel.port1;
      const ready = new Promise((resolve) => {
        this.port.onmessage = ({data}) => {
          if (data.ready) resolve();
          if (data.pull) ++this.pulls;
          if (data.cancelled !== undefined) {
            this.failure = new Error('The download was cancelled: ' + data.cancelled);
          }
          if (this.wake && (this.pulls > 0 || this.failure)) this.wake();
        };
      });
      const id = String(++downloads) + '-' + Date.now();
      this.id = id;
      this.active.postMessage({download: {id, name: this.name}}, [channel.port2]);
      await ready;
      if (downloadFrame) downloadFrame.remove();
      downloadFrame = document.createElement('iframe');
      downloadFrame.hidden = true;
      downloadFrame.title = this.name;
      downloadFrame.src = 'download/' + id + '/' + encodeURIComponent(this.name);
      document.body.append(downloadFrame);
    }
    async asked() {
      if (!this.port) await this.start();
      while (this.pulls === 0 && !this.failure) {
        await new Promise((resolve) => { this.wake = resolve; });
        this.wake = null;
      }
      if (this.failure) throw this.failure;
    }
    async write(part) {
      await this.asked();
      --this.pulls;
      this.port.postMessage({part: part.buffer, size: part.length}, [part.buffer]);
      this.active.postMessage({id: this.id, keep: true});
    }
    // What went to the download is dropped: it stops, and a new one starts with the next part.
    async truncate() {
      this.end({error: 'The result starts again.'});
    }
    // The end, once the download has taken the last part (or, for an empty result, is there).
    async close() {
      await this.asked();
      this.end({close: true});
    }
    async abort() {
      this.end({error: 'The command stopped.'});
    }
    end(message) {
      if (this.port) this.port.postMessage(message);  // the service worker closes the port
      this.port = null;
      this.pulls = 0;
    }
  }

  // Queues a step on the result's file; the first failure stops the steps after it.
  function toSink(step) {
    const target = sink;
    sinkChain = sinkChain.then(() => (sinkFailure ? null : step(target))).catch((e) => {
      sinkFailure = sinkFailure || e;
    });
  }

  async function run(command) {
    if (busy) return;
    if (!chosen) {
      waiting = command;
      chooser.click();
      return;
    }
    setBusy(true);
    const name = command === 'encrypt' ? '2.txt' : '1.txt';
    try {
      sink = await saveTarget(name);
    } catch (e) {
      setBusy(false);  // the visitor chose no file to save into
      return;
    }
    let saving = sink ? 'picker' : 'download';
    const active = sink || !streamsDownloads() ? null : await serviceWorker;
    if (active) {
      sink = new StreamedDownload(active, name);
      saving = 'service-worker';
    }
    // How this command's result is saved, for a test to see.
    document.documentElement.dataset.saving = saving;
    sinkChain = Promise.resolve();
    sinkFailure = null;
    parts = [];
    partsFailure = null;
    ListBox2.replaceChildren();
    resultRow.hidden = true;
    if (resultUrl) URL.revokeObjectURL(resultUrl);
    resultUrl = null;
    setProgress(0, chosen.size);
    running = chosen;
    if (blocks) blocks.close();  // of a command that ended without its box
    blocks = null;
    worker.postMessage({
      run: command, file: chosen, utf8: command === 'decrypt' && plainUtf8.checked,
      lf: command === 'decrypt' && plainLf.checked,
      seed: command === 'encrypt' ? testSeed() : null, stream: sink !== null,
      limit: downloadLimit(),
    });
  }

  async function finished(end) {
    if (blocks) blocks.close();
    blocks = null;
    showLines(end.lines);
    let done = end.result !== null;
    if (sink) {
      // A command that failed leaves the file as it was; one whose file could not be written
      // ends with the standard error box, as a failed save does in the window.
      const target = sink;
      done = !end.error;
      toSink(() => (done ? target.close() : target.abort()));
      await sinkChain;
      sink = null;
      if (sinkFailure) {
        target.abort().catch(() => {});
        if (done) end = {text: 'Stream write error.', caption: title, error: true, result: null};
        done = false;
      }
    }
    // A download the page could not keep whole ends as a failed save does.
    let result = null;
    try {
      if (end.result && !partsFailure) result = new Blob(parts, {type: 'text/plain'});
    } catch (e) {
      partsFailure = e;
    }
    parts = [];
    if (end.result && !result) {
      end = {text: 'Stream write error.', caption: title, error: true, result: null};
      done = false;
    }
    if (result) {
      resultUrl = URL.createObjectURL(result);
      download.href = resultUrl;
      download.download = end.resultName;
      download.textContent = end.resultName;
      resultRow.hidden = false;
    }
    await messageBox(end.text, end.caption, end.error);
    // As in the window: the bar stands at its end while the completion box is open.
    if (done) setProgress(0, 100);
    setBusy(false);
  }

  let worker;
  try {
    const source = new Blob([$('worker-source').textContent], {type: 'text/javascript'});
    worker = new Worker(URL.createObjectURL(source));
  } catch (e) {
    fault('Браузер не запустил обработчик страницы (Web Worker): ' + e.message);
    return;
  }
  worker.onerror = (event) => fault('Ошибка обработчика страницы: ' + (event.message || ''));
  worker.onmessage = async ({data}) => {
    if (data.ready) {
      title = data.ready.title;
      // The start-up notice comes before the window, as it does for the program.
      await messageBox(data.ready.notice, data.ready.caption, false);
      form.hidden = false;
      setBusy(false);
      BPlim.focus();
    } else if (data.block) {
      const part = new Uint8Array(data.block, 0, data.size);
      // Once a part is written or kept, its buffer goes back to the worker for the next one.
      const used = (refused) => {
        try {
          worker.postMessage({written: true, buffer: data.block, refused}, [data.block]);
        } catch (e) {
          worker.postMessage({written: true, refused});
        }
      };
      if (sink) {
        toSink((target) => target.write(part));
        sinkChain = sinkChain.then(() => used(''));
      } else {
        let refused = '';
        try {
          parts.push(new Blob([part]));
        } catch (e) {
          partsFailure = partsFailure || e;
          refused = String((e && e.message) || e);
        }
        used(refused);
      }
    } else if (data.read) {
      // The worker cannot read the chosen file (WebKit, on a page opened from the disk): the
      // page reads each block and hands it over, and gets its buffer back once it is used.
      const {id, at, size} = data.read;
      if (!blocks || blocks.at !== at) {
        if (blocks) blocks.close();
        blocks = new LcStreamBlocks(running, at);
      }
      blocks.next(size).then(
          (block) => worker.postMessage({input: {id, buffer: block.buffer, length: block.length}},
                                        [block.buffer]),
          (e) => worker.postMessage({input: {id, failure: String((e && e.message) || e)}}));
    } else if (data.recycled) {
      if (blocks) blocks.recycle(data.recycled);
    } else if (data.discard) {
      if (sink) toSink((target) => target.truncate(0));
      parts = [];
    } else if (data.progress) {
      setProgress(data.progress.read, data.progress.size);
    } else if (data.finished) {
      await finished(data.finished);
    } else if (data.key) {
      E1.value = data.key;
    } else if (data.lines) {
      showLines(data.lines);
    } else if (data.crashed) {
      if (sink) sink.abort().catch(() => {});
      sink = null;
      await messageBox(data.crashed, title, true);
      setBusy(false);
    }
  };

  BPlim.addEventListener('click', () => run('encrypt'));
  BRPlim.addEventListener('click', () => run('decrypt'));
  // The two key tools, hidden as in the window.
  BMKey.addEventListener('click', () => worker.postMessage({key: true}));
  Bkluch.addEventListener('click', () => worker.postMessage({fingerprint: true}));

  $('choose').addEventListener('click', () => {
    waiting = null;
    chooser.click();
  });
  chooser.addEventListener('change', () => {
    if (chooser.files.length === 0) return;
    choose(chooser.files[0]);
    chooser.value = '';
    const command = waiting;
    waiting = null;
    if (command) run(command);
  });

  // A file dropped anywhere is chosen; dropped on a command's button, it starts that command.
  let dragDepth = 0;
  document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    if (++dragDepth === 1) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => {
    if (--dragDepth === 0) document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = busy ? 'none' : 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    const files = event.dataTransfer.files;
    if (busy || files.length === 0) return;
    choose(files[0]);
    if (event.target === BPlim) run('encrypt');
    if (event.target === BRPlim) run('decrypt');
  });
})();

// The page's worker, after the WebAssembly glue: the commands of page_commands.cpp run here, so
// the page stays responsive while they work. The page sends {run, file, utf8, lf, seed, stream},
// {key} or {fingerprint}, and {written} for each streamed part written; the commands answer with
// {ready}, {progress}, {block}, {discard}, {finished}, {key} and {lines}.

// The files of a command: the chosen file, read ahead in large slices, and the result, kept as a
// Blob of parts: the browser holds their bytes, not the worker. Each read and each Blob costs
// the browser a good deal besides its bytes, so the reads are large and the written blocks are
// gathered into large parts, in one buffer used again and again (a 200 MB result made of 4 MB
// Blobs takes twice as long as one made of 64 MB ones; 16 and 32 MB are as fast as 32 and 64 MB
// and leave less for the garbage collector).
// When the page streams the result to a file (`stream`), each part is a fresh buffer handed to
// the page without a copy (transferred), which writes it to the disk as it comes, and nothing is
// kept here. Where the command can wait (worker_pre.js), a write waits while more than two parts
// are on their way to the file, so that the page holds at most those; elsewhere parts of 8 MB
// keep them few while the page keeps up.
// A download is assembled only up to `limit` bytes, which the page sets from the memory the
// browser has: a larger result, or one the browser refuses memory for, stops the command with
// the page's box instead of taking the tab down.
const kReadAhead = 16 << 20;
const kPartBytes = 32 << 20;
const kStreamPartBytes = 8 << 20;
const kPartsInFlight = 2;
var lcFiles = {
  input: null,
  stream: false,   // the parts go to the page as they are made
  limit: Infinity, // the most bytes a download may have
  held: 0,         // the bytes of the download so far
  tooLarge: false, // the download outgrew the limit or the browser's memory
  posted: false,   // and some went since the last discard
  canWait: false,  // a write may wait for the page (a promise to the WebAssembly)
  inFlight: 0,     // the parts posted that the page has not yet written
  onWritten: null, // the waiting write's resolution

  reader: null,
  ahead: null,     // bytes of the input from aheadAt on
  aheadAt: 0,
  parts: [],       // the Blobs made so far
  gather: null,    // the blocks written since, in gather[0, gathered)
  gathered: 0,
  result: null,
  failure: '',
  begin(file, stream, limit) {
    this.input = file;
    this.stream = stream;
    this.limit = limit > 0 ? limit : Infinity;
    this.tooLarge = false;
    this.inFlight = 0;
    this.posted = false;
    this.ahead = null;
    this.result = null;
    this.discard();
  },
  end() {
    this.input = null;
    this.ahead = null;
    this.result = null;
    this.posted = false;  // what the page got is its to keep or drop now
    this.discard();
  },
  read(offset, data, size) {
    try {
      if (!this.ahead || offset < this.aheadAt || offset >= this.aheadAt + this.ahead.length) {
        if (!this.reader) this.reader = new FileReaderSync();
        this.ahead = null;  // the old slice may go before the new one comes
        const end = Math.min(offset + Math.max(size, kReadAhead), this.input.size);
        this.ahead = new Uint8Array(this.reader.readAsArrayBuffer(this.input.slice(offset, end)));
        this.aheadAt = offset;
      }
      const from = offset - this.aheadAt;
      const bytes = this.ahead.subarray(from, Math.min(from + size, this.ahead.length));
      HEAPU8.set(bytes, data);
      return bytes.length;
    } catch (e) {
      this.failure = lcReason(e);
      return -1;
    }
  },
  write(data, size) {
    try {
      if (!this.stream && this.held + size > this.limit) {
        this.tooLarge = true;
        this.gather = null;  // the parts go now, not when the command has ended
        this.discard();
        this.failure = 'The result is larger than the page can hold';
        return 0;
      }
      const partBytes = this.stream ? kStreamPartBytes : kPartBytes;
      if (this.gathered + size > partBytes) this.makePart();
      const block = HEAPU8.subarray(data, data + size);
      if (size > partBytes) {
        if (this.stream) {
          const part = block.slice();
          this.post(part.buffer, size);
          return this.pace();
        } else {
          this.parts.push(new Blob([block]));
          this.held += size;
        }
        return 1;
      }
      if (!this.gather) this.gather = new Uint8Array(partBytes);
      this.gather.set(block, this.gathered);
      this.gathered += size;
      if (!this.stream) this.held += size;
      return this.stream ? this.pace() : 1;
    } catch (e) {
      // An ArrayBuffer or a Blob that the browser has no memory for.
      if (!this.stream && e instanceof RangeError) {
        this.tooLarge = true;
        this.gather = null;
        this.discard();
      }
      this.failure = lcReason(e);
      return 0;
    }
  },
  makePart() {
    if (this.gathered > 0 && this.stream) {
      const part = this.gather;
      this.gather = null;  // handed over with its buffer
      this.post(part.buffer, this.gathered);
    } else if (this.gathered > 0) {
      this.parts.push(new Blob([this.gather.subarray(0, this.gathered)]));
    }
    this.gathered = 0;
  },
  post(buffer, size) {
    this.posted = true;
    ++this.inFlight;
    postMessage({block: buffer, size: size}, [buffer]);
  },
  // 1 for the write just made, at once or, where the command can wait and too many parts are on
  // their way, once the page has written one.
  pace() {
    if (!this.canWait || this.inFlight <= kPartsInFlight) return 1;
    return new Promise((resolve) => {
      this.onWritten = () => resolve(1);
    });
  },
  written() {
    this.inFlight = Math.max(0, this.inFlight - 1);
    if (this.onWritten && this.inFlight <= kPartsInFlight) {
      const resolve = this.onWritten;
      this.onWritten = null;
      resolve();
    }
  },
  commit() {
    this.makePart();
    this.result = this.stream ? null : new Blob(this.parts, {type: 'text/plain'});
    this.parts = [];
  },
  discard() {
    // Parts already streamed are dropped by the page: it empties its file.
    if (this.posted) postMessage({discard: true});
    this.posted = false;
    this.parts = [];
    this.gathered = 0;
    this.held = 0;
  },
};

// The browser's reason for a failure, without the name of the call that failed (Chromium) or
// the frame and code around it (Firefox: [Exception... "File error: Not found"  nsresult: ...]).
function lcReason(e) {
  const text = String((e && e.message) || e).replace(/^Failed to execute [^:]*: /, '');
  const quoted = /^\[Exception\.\.\. "([^"]*)"/.exec(text);
  return quoted ? quoted[1] : text;
}

function lcCString(text) {
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
}

// The encrypt or decrypt command: a function that gives a promise where the command can wait
// for the page, called through its address in the function table.
let lcRun = null;
function lcCommand() {
  if (!lcRun) {
    lcRun = lcFiles.canWait ? WebAssembly.promising(wasmTable.get(Module['_lc_run_function']()))
                            : Module['_lc_run'];
  }
  return lcRun;
}

self.onmessage = async (event) => {
  const job = event.data;
  if (job.written) {
    lcFiles.written();
    return;
  }
  try {
    if (job.run) {
      lcFiles.begin(job.file, !!job.stream, job.limit);
      const name = lcCString(job.file.name);
      const seed = job.seed || [0, 0];
      try {
        await lcCommand()(job.run === 'encrypt' ? 1 : 0, name, job.file.size, job.utf8 ? 1 : 0,
                          job.seed ? 1 : 0, seed[0], seed[1], job.lf ? 1 : 0);
      } finally {
        _free(name);
        lcFiles.end();
      }
    } else if (job.key) {
      Module['_lc_make_key']();
    } else if (job.fingerprint) {
      Module['_lc_fingerprint']();
    }
  } catch (e) {
    // A fault of the WebAssembly itself: the page says so instead of waiting for ever.
    postMessage({crashed: String((e && e.message) || e)});
  }
};

if (runtimeInitialized) {
  Module['_lc_start']();
} else {
  Module['onRuntimeInitialized'] = () => Module['_lc_start']();
}

// The page's worker, after the WebAssembly glue: the commands of page_commands.cpp run here, so
// the page stays responsive while they work. The page sends {run, file, utf8, lf, seed, stream},
// {key} or {fingerprint}, and {written, buffer, refused} for each part it used; the commands
// answer with {ready}, {progress}, {block}, {discard}, {finished}, {key} and {lines}.

// The files of a command: the chosen file and the result. Where the command can wait for a
// promise (worker_pre.js: Chromium and Firefox), the file is read as a stream into one buffer
// used again and again; elsewhere (WebKit) in large slices, each read costing the browser a
// good deal besides its bytes.
// The written blocks are gathered into parts, each a buffer handed to the page without a copy
// (transferred): the page keeps it as a Blob of the download (the browser holds its bytes, not
// the worker) or writes it into the file that the result streams into (`stream`), and hands the
// buffer back for a later part. Fresh memory costs as much as the copies themselves, and a Blob
// a good deal besides its bytes: parts of 16 MB gather many blocks, and the Blobs are made on
// the page's thread while the command goes on. Where the command can wait, a write waits while
// more than two parts are on their way, so that they stay few, and the result is complete once
// the page has every part; elsewhere fresh buffers serve until the old ones come back.
// A download is assembled only up to `limit` bytes, which the page sets from the memory the
// browser has: a larger result, or one the browser refuses memory for, stops the command with
// the page's box instead of taking the tab down.
const kReadAhead = 16 << 20;
const kReadPiece = 4 << 20;
const kPartBytes = 16 << 20;
const kPartsInFlight = 2;
var lcFiles = {
  input: null,
  stream: false,   // the parts go to the page as they are made
  limit: Infinity, // the most bytes a download may have
  held: 0,         // the bytes of the download so far
  tooLarge: false, // the download outgrew the limit or the browser's memory
  overLimit: false, // and by outgrowing the limit
  posted: false,   // and some went since the last discard
  canWait: false,  // a write may wait for the page (a promise to the WebAssembly)
  inFlight: 0,     // the parts posted that the page has not yet written
  onWritten: null, // the waiting write's resolution

  reader: null,
  ahead: null,     // bytes of the input from aheadAt on
  aheadAt: 0,
  inputStream: null,  // or a reader of the input's stream, at inputAt
  inputAt: 0,
  piece: null,        // and the buffer it reads into
  gather: null,    // the blocks written since the last part, in gather[0, gathered)
  gathered: 0,
  spare: [],       // buffers for the next parts, back from the page
  refused: '',     // why the page could not hold a part of a download
  result: null,    // true once a download is complete
  failure: '',
  begin(file, stream, limit) {
    this.input = file;
    this.stream = stream;
    this.limit = limit > 0 ? limit : Infinity;
    this.tooLarge = false;
    this.overLimit = false;
    this.refused = '';
    this.inFlight = 0;
    this.onWritten = null;
    this.posted = false;
    this.ahead = null;
    this.result = null;
    this.discard();
  },
  end() {
    if (this.inputStream) this.inputStream.cancel().catch(() => {});
    this.inputStream = null;
    this.input = null;
    this.ahead = null;
    this.result = null;
    this.posted = false;  // what the page got is its to keep or drop now
    this.discard();
    this.gather = null;  // an idle page holds no buffers
    this.spare = [];
    this.piece = null;
  },
  read(offset, data, size) {
    if (this.canWait) return this.readStream(offset, data, size);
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
  // Where the command can wait: the file read as a stream into a buffer of its own (a reader
  // that brings its own buffer, the fastest way all the engines have) and copied on into the
  // command's block, up to `size` bytes or the end of the file.
  async readStream(offset, data, size) {
    try {
      if (!this.inputStream || offset !== this.inputAt) {
        if (this.inputStream) this.inputStream.cancel().catch(() => {});
        this.inputStream = this.input.slice(offset).stream().getReader({mode: 'byob'});
        this.inputAt = offset;
      }
      let got = 0;
      while (got < size) {
        const piece = this.piece || new ArrayBuffer(kReadPiece);
        this.piece = null;  // the reader has it now, and keeps it if the read fails
        const want = Math.min(size - got, piece.byteLength);
        const {done, value} = await this.inputStream.read(new Uint8Array(piece, 0, want));
        this.piece = value.buffer;  // the same memory, handed back
        if (done) break;
        HEAPU8.set(value, data + got);
        got += value.length;
      }
      this.inputAt += got;
      return got;
    } catch (e) {
      // A stream says only "network error" (Chromium) where the file itself says why.
      this.failure = lcReason(e);
      try {
        new FileReaderSync().readAsArrayBuffer(this.input.slice(offset, offset + 1));
      } catch (why) {
        this.failure = lcReason(why);
      }
      return -1;
    }
  },
  write(data, size) {
    try {
      if (this.refused) return this.refuse(this.refused);
      if (!this.stream && this.held + size > this.limit) {
        this.overLimit = true;
        return this.refuse('The result is larger than the page can hold');
      }
      if (this.gathered + size > kPartBytes) this.sendPart();
      if (!this.stream) this.held += size;
      const block = HEAPU8.subarray(data, data + size);
      if (size > kPartBytes) {
        this.post(block.slice().buffer, size);
        return this.pace();
      }
      if (!this.gather) this.gather = this.spare.pop() || new Uint8Array(kPartBytes);
      this.gather.set(block, this.gathered);
      this.gathered += size;
      return this.pace();
    } catch (e) {
      // An ArrayBuffer that the browser has no memory for.
      if (!this.stream && e instanceof RangeError) return this.refuse(lcReason(e));
      this.failure = lcReason(e);
      return 0;
    }
  },
  // A download the page cannot hold: what it has goes now, not when the command has ended.
  refuse(reason) {
    this.tooLarge = true;
    this.gather = null;
    this.spare = [];
    this.discard();
    this.failure = reason;
    return 0;
  },
  sendPart() {
    if (this.gathered > 0) {
      const part = this.gather;
      this.gather = null;  // handed over with its buffer, which comes back once it is used
      this.post(part.buffer, this.gathered);
    }
    this.gathered = 0;
  },
  post(buffer, size) {
    this.posted = true;
    ++this.inFlight;
    postMessage({block: buffer, size: size}, [buffer]);
  },
  // 1 for the write just made, at once or, where the command can wait and too many parts are on
  // their way, once the page has used one.
  pace() {
    return this.waitFor(kPartsInFlight);
  },
  waitFor(inFlight) {
    if (!this.canWait || this.inFlight <= inFlight) return 1;
    return new Promise((resolve) => {
      this.onWritten = {inFlight, resolve};
    });
  },
  // The page has used a part: its buffer, when it comes back, makes the next one.
  written(buffer, refused) {
    this.inFlight = Math.max(0, this.inFlight - 1);
    if (buffer && this.input && buffer.byteLength === kPartBytes && !this.tooLarge &&
        this.spare.length <= kPartsInFlight) {
      this.spare.push(new Uint8Array(buffer));
    }
    if (refused && !this.stream && !this.refused) this.refused = refused;
    if (this.onWritten && (this.inFlight <= this.onWritten.inFlight || this.refused)) {
      const {resolve} = this.onWritten;
      this.onWritten = null;
      resolve(this.refused ? this.refuse(this.refused) : 1);
    }
  },
  // The result is complete once the page has used every part (where the command can wait for
  // that): 1, or 0 when the page could not hold a download.
  commit() {
    this.sendPart();
    if (!this.stream) this.result = true;
    const settled = () => (this.refused ? this.refuse(this.refused) : 1);
    const all = this.waitFor(0);
    return all === 1 ? settled() : all.then(settled);
  },
  discard() {
    // Parts already streamed are dropped by the page: it empties its file.
    if (this.posted) postMessage({discard: true});
    this.posted = false;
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
    lcFiles.written(job.buffer, job.refused);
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

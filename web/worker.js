// The page's worker, after the WebAssembly glue: the commands of page_commands.cpp run here, so
// the page stays responsive while they work. The page sends {run, file, utf8, lf, seed, stream},
// {key} or {fingerprint}, {written, buffer, refused} for each part it used, and {input} for each
// block it read; the commands answer with {ready}, {progress}, {block}, {discard}, {finished},
// {key} and {lines}; where the page reads the file for the worker, the worker asks {read} for
// each block and hands its buffer back ({recycled}) once it is used.

// A command runs a step at a time (lc_step): the worker makes the next block of the chosen file
// ready, the step reads it and works on it, and between the steps the worker waits for the
// browser's reads and for the page to take the parts of the result. The next kBlocksAhead
// blocks are read while a step works on this one (with one block ahead, a decrypt's steps waited
// for the reads about as long as they worked).
// The file is read as a stream by a reader that brings its own buffer (the fastest way all the
// engines have), one block of kBlockBytes after the other. Where the worker cannot read the
// chosen file (WebKit, on a page opened from the disk), the page reads it and hands each block
// over.
// The written blocks are gathered into parts, each a buffer handed to the page without a copy
// (transferred): the page keeps it as a Blob of the download (the browser holds its bytes, not
// the worker) or writes it into the file that the result streams into (`stream`), and hands the
// buffer back for a later part. Fresh memory costs as much as the copies themselves, and a Blob
// a good deal besides its bytes: parts of 16 MB gather many blocks, and the Blobs are made on
// the page's thread while the command goes on. The next step waits while more than
// kPartsInFlight parts are on their way, so that they stay few whatever the file's size, and
// the result is complete once the page has every part.
// A download is assembled only up to `limit` bytes, which the page sets from the memory the
// browser has: a larger result, or one the browser refuses memory for, stops the command with
// the page's box instead of taking the tab down.
const kBlockBytes = 2 << 20;
const kPartBytes = 16 << 20;
const kPartsInFlight = 2;
const kBlocksAhead = 3;

// The chosen file read by the page, which hands each block over ({read} and {input}).
let lcPageReads = 0;  // the reads asked for so far, which name the answers
const lcPageAnswers = new Map();
class LcPageBlocks {
  constructor(at) {
    this.at = at;
  }
  next(size) {
    const id = ++lcPageReads;
    return new Promise((resolve, reject) => {
      lcPageAnswers.set(id, (answer) => {
        if (answer.failure !== undefined) {
          reject(new Error(answer.failure));
          return;
        }
        this.at += answer.length;
        resolve(new Uint8Array(answer.buffer, 0, answer.length));
      });
      postMessage({read: {id, at: this.at, size}});
    });
  }
  // The buffer goes back to the page for a later block.
  recycle(buffer) {
    postMessage({recycled: buffer}, [buffer]);
  }
  close() {}
}

var lcFiles = {
  input: null,
  stream: false,   // the parts go to the page as they are made
  limit: Infinity, // the most bytes a download may have
  held: 0,         // the bytes of the download so far
  tooLarge: false, // the download outgrew the limit or the browser's memory
  overLimit: false, // and by outgrowing the limit
  posted: false,   // and some went since the last discard
  inFlight: 0,     // the parts posted that the page has not yet written
  onWritten: null, // the wait for the page to have written some

  pageReads: false, // the page reads the file (the worker could not)
  source: null,    // the blocks of the input
  block: null,     // the block the command reads next, at readAt (empty at the end)
  readAt: 0,
  readFailure: '', // or why it could not be read
  ahead: [],       // the blocks read meanwhile, promises in the order of the file
  lastRead: null,  // the last of them asked for
  rewinds: 0,      // so far: a read ahead asked before the last one is dropped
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
    this.result = null;
    this.rewind();
    this.discard();
  },
  end() {
    this.rewind();
    this.input = null;
    this.result = null;
    this.posted = false;  // what the page got is its to keep or drop now
    this.discard();
    this.gather = null;  // an idle page holds no buffers
    this.spare = [];
  },

  // The input from its first byte again: what was read ahead is dropped.
  rewind() {
    if (this.source) this.source.close();
    this.source = null;
    this.block = null;
    this.ahead = [];
    this.lastRead = null;
    ++this.rewinds;
    this.readAt = 0;
    this.readFailure = '';
  },
  // Makes the block at readAt ready for the next step, and reads the ones after it meanwhile.
  async ready() {
    if (this.block || this.readFailure) return;
    if (this.ahead.length === 0) this.readAhead();
    const {block, failure} = await this.ahead.shift();
    this.block = block || null;
    this.readFailure = failure || '';
    if (block && block.length > 0) {
      while (this.ahead.length < kBlocksAhead) this.readAhead();
    }
  },
  // One block more read ahead, after the last one asked for: {block, at, end} or {failure};
  // none past the end or a failure, nor once the input is rewound.
  readAhead() {
    const last = this.lastRead;
    const rewinds = this.rewinds;
    const at = this.readAt;
    this.lastRead = (async () => {
      const before = last ? await last : null;
      if (rewinds !== this.rewinds || (before && (before.failure || before.end === before.at))) {
        return {block: new Uint8Array(0), at: 0, end: 0};
      }
      const from = before ? before.end : at;
      const answer = await this.fetch(from);
      // Where it ends, kept apart: the block's buffer may have gone back to the page since.
      answer.at = from;
      answer.end = from + (answer.block ? answer.block.length : 0);
      return answer;
    })();
    this.ahead.push(this.lastRead);
  },
  // The block at `at`, as {block} or {failure}.
  async fetch(at) {
    const source = this.blocksAt(at);
    try {
      return {block: await source.next(kBlockBytes)};
    } catch (e) {
      if (source !== this.source) return {block: new Uint8Array(0)};  // rewound meanwhile
      // A stream says only "network error" (Chromium) where the file itself says why.
      let failure = lcReason(e);
      try {
        new FileReaderSync().readAsArrayBuffer(this.input.slice(at, at + 1));
      } catch (why) {
        failure = lcReason(why);
      }
      if (this.pageReads) return {failure};
      // The page may read what the worker cannot.
      this.pageReads = true;
      const answer = await this.fetch(at);
      if (answer.failure) this.pageReads = false;
      return answer.failure ? {failure} : answer;
    }
  },
  blocksAt(at) {
    if (!this.source || this.source.at !== at || (this.source instanceof LcPageBlocks) !==
                                                     this.pageReads) {
      if (this.source) this.source.close();
      this.source = this.pageReads ? new LcPageBlocks(at) : new LcStreamBlocks(this.input, at);
    }
    return this.source;
  },
  // The step's read: the block made ready, into the command's buffer.
  read(offset, data, size) {
    if (this.readFailure) {
      this.failure = this.readFailure;
      return -1;
    }
    if (!this.block || offset !== this.readAt) {
      this.failure = 'The page read the file out of order';
      return -1;
    }
    const got = Math.min(size, this.block.length);
    HEAPU8.set(this.block.subarray(0, got), data);
    this.readAt += got;
    if (got < this.block.length) {
      this.block = this.block.subarray(got);
    } else {
      // Its buffer may go back to the page now.
      if (this.source && got > 0) this.source.recycle(this.block.buffer);
      this.block = null;
    }
    return got;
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
        return 1;
      }
      if (!this.gather) this.gather = this.spare.pop() || new Uint8Array(kPartBytes);
      this.gather.set(block, this.gathered);
      this.gathered += size;
      return 1;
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
  // Once no more than `inFlight` parts are on their way to the page.
  settled(inFlight) {
    if (this.inFlight <= inFlight || this.refused) return Promise.resolve();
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
      resolve();
    }
  },
  // The parts written so far are the result: the last goes to the page, which has the result
  // once it has used every part. 1, or 0 when the page could not hold a part already.
  commit() {
    this.sendPart();
    if (!this.stream) this.result = true;
    return this.refused ? this.refuse(this.refused) : 1;
  },
  // After the last step: once the page has every part; a part it could not hold makes the
  // result too large.
  async complete() {
    await this.settled(0);
    if (this.refused && !this.tooLarge) this.refuse(this.refused);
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

// What the worker uses of the WebAssembly glue, all of it as the glue documents it: the
// functions that page_commands.cpp exports (Module._name), the heap and the string helpers.
// Checked once the glue has the WebAssembly running (worker_pre.js).
const lcExports = ['_lc_start', '_lc_begin', '_lc_step', '_lc_finish', '_lc_make_key',
                   '_lc_fingerprint', '_malloc', '_free'];
function lcStart() {
  const missing = lcExports.filter((name) => typeof Module[name] !== 'function');
  if (typeof HEAPU8 !== 'object' || typeof stringToUTF8 !== 'function' ||
      typeof lengthBytesUTF8 !== 'function' || typeof UTF8ToString !== 'function') {
    missing.push('HEAPU8 and the string helpers');
  }
  if (missing.length > 0) {
    postMessage({crashed: 'The page was built without ' + missing.join(', ')});
    return;
  }
  Module['_lc_start']();
}

// A command, from the first block to its box.
async function lcCommand(job) {
  lcFiles.begin(job.file, !!job.stream, job.limit);
  const name = lcCString(job.file.name);
  const seed = job.seed || [0, 0];
  try {
    Module['_lc_begin'](job.run === 'encrypt' ? 1 : 0, name, job.file.size, kBlockBytes,
                        job.utf8 ? 1 : 0, job.seed ? 1 : 0, seed[0], seed[1], job.lf ? 1 : 0);
  } finally {
    _free(name);
  }
  try {
    for (;;) {
      await lcFiles.ready();
      if (!Module['_lc_step']()) break;
      await lcFiles.settled(kPartsInFlight);
    }
    await lcFiles.complete();
    Module['_lc_finish']();
  } finally {
    lcFiles.end();
  }
}

self.onmessage = async (event) => {
  const job = event.data;
  if (job.written) {
    lcFiles.written(job.buffer, job.refused);
    return;
  }
  if (job.input) {
    const answer = lcPageAnswers.get(job.input.id);
    lcPageAnswers.delete(job.input.id);
    if (answer) answer(job.input);
    return;
  }
  try {
    if (job.run) {
      await lcCommand(job);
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

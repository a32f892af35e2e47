// The page's worker, after the WebAssembly glue: the commands of page_commands.cpp run here, so
// the page stays responsive while they work. The page sends {run, file, utf8, seed}, {key} or
// {fingerprint}; the commands answer with {ready}, {progress}, {finished}, {key} and {lines}.

// The files of a command: the chosen file, read a slice at a time, and the result, kept as a
// Blob of the written blocks (the browser holds their bytes, not the worker's memory).
var lcFiles = {
  input: null,
  reader: null,
  parts: [],
  result: null,
  failure: '',
  read(offset, data, size) {
    try {
      if (!this.reader) this.reader = new FileReaderSync();
      const slice = this.input.slice(offset, Math.min(offset + size, this.input.size));
      const bytes = new Uint8Array(this.reader.readAsArrayBuffer(slice));
      HEAPU8.set(bytes, data);
      return bytes.length;
    } catch (e) {
      this.failure = String((e && e.message) || e);
      return -1;
    }
  },
  write(data, size) {
    try {
      this.parts.push(new Blob([HEAPU8.subarray(data, data + size)]));
      return 1;
    } catch (e) {
      this.failure = String((e && e.message) || e);
      return 0;
    }
  },
  commit() {
    this.result = new Blob(this.parts, {type: 'text/plain'});
    this.parts = [];
  },
  discard() {
    this.parts = [];
  },
};

function lcCString(text) {
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
}

self.onmessage = (event) => {
  const job = event.data;
  try {
    if (job.run) {
      lcFiles.input = job.file;
      lcFiles.result = null;
      const name = lcCString(job.file.name);
      const seed = job.seed || [0, 0];
      try {
        Module['_lc_run'](job.run === 'encrypt' ? 1 : 0, name, job.file.size, job.utf8 ? 1 : 0,
                          job.seed ? 1 : 0, seed[0], seed[1]);
      } finally {
        _free(name);
        lcFiles.input = null;
        lcFiles.result = null;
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

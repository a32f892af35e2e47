// Before the WebAssembly glue. Where the browser can suspend WebAssembly while a promise settles
// (JavaScript Promise Integration: WebAssembly.Suspending and WebAssembly.promising), the input
// is read as a stream, and a write of the result may wait for the page: a result streamed into
// a file is then made no faster than the page writes it, the parts in flight stay few, and the
// commit waits for the page to have every part (worker.js, lcFiles). The glue's own
// instantiation, with those imports wrapped; without them where that fails.
if (typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function') {
  Module['instantiateWasm'] = (imports, receive) => {
    // (Written without destructuring, which the glue's optimizer of Debian's Emscripten mangles.)
    const waiting = {};
    for (const module in imports) {
      waiting[module] = {};
      for (const name in imports[module]) {
        const f = imports[module][name];
        const waits = f === lc_write_output || f === lc_read_input || f === lc_commit_output;
        waiting[module][name] = waits ? new WebAssembly.Suspending(f) : f;
      }
    }
    const binary = Module['wasmBinary'];
    WebAssembly.instantiate(binary, waiting)
        .then((made) => {
          lcFiles.canWait = true;
          return made;
        }, () => WebAssembly.instantiate(binary, imports))
        .then((made) => receive(made.instance),
              (e) => postMessage({crashed: String((e && e.message) || e)}));
    return {};
  };
}

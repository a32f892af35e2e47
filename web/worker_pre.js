// Before the WebAssembly glue. Where the browser can suspend WebAssembly while a promise settles
// (JavaScript Promise Integration: WebAssembly.Suspending and WebAssembly.promising), a write of
// the result may wait for the page: a result streamed into a file is then made no faster than
// the page writes it, and the parts in flight stay few (worker.js, lcFiles.write). The glue's
// own instantiation, with that one import wrapped; without it where that fails.
if (typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function') {
  Module['instantiateWasm'] = (imports, receive) => {
    // (Written without destructuring, which the glue's optimizer of Debian's Emscripten mangles.)
    const waiting = {};
    for (const module in imports) {
      waiting[module] = {};
      for (const name in imports[module]) {
        const f = imports[module][name];
        waiting[module][name] = f === lc_write_output ? new WebAssembly.Suspending(f) : f;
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

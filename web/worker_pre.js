// Before the WebAssembly glue: the commands start once the glue has the WebAssembly running
// (lcStart in worker.js), through the hook that the glue's Module object documents for it.
Module['onRuntimeInitialized'] = () => lcStart();

// The chosen file read as a stream from `at` on, a block at a time: by the page's worker, and by
// the page itself where the worker cannot read it (make_page.py puts this before both scripts).
// The reader stays reachable from here while a read is pending (in Chromium a reader held only
// by a pending promise can be collected, and its read then never settles).
class LcStreamBlocks {
  constructor(file, at) {
    this.at = at;
    const stream = file.slice(at).stream();
    try {
      this.reader = stream.getReader({mode: 'byob'});
      this.own = true;
    } catch (e) {
      this.reader = stream.getReader();  // an engine whose file streams are not byte streams
      this.own = false;
      this.rest = null;  // what the last chunk had beyond the last block
    }
    this.spare = [];  // buffers of blocks the command has read
  }
  // The next `size` bytes, fewer only at the end of the file.
  async next(size) {
    let buffer = this.spare.pop() || new ArrayBuffer(size);
    let got = 0;
    while (got < size) {
      if (this.own) {
        const {done, value} = await this.reader.read(new Uint8Array(buffer, got, size - got));
        buffer = value.buffer;  // the same memory, handed back
        if (done) break;
        got += value.length;
        continue;
      }
      let chunk = this.rest;
      this.rest = null;
      if (!chunk) {
        const {done, value} = await this.reader.read();
        if (done) break;
        chunk = value;
      }
      const taken = Math.min(chunk.length, size - got);
      new Uint8Array(buffer).set(chunk.subarray(0, taken), got);
      if (taken < chunk.length) this.rest = chunk.subarray(taken);
      got += taken;
    }
    this.at += got;
    return new Uint8Array(buffer, 0, got);
  }
  // A buffer of a block read before, for a later block.
  recycle(buffer) {
    if (this.spare.length < 2 && buffer.byteLength > 0) this.spare.push(buffer);
  }
  close() {
    this.reader.cancel().catch(() => {});
  }
}

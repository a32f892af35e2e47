// The page's service worker, used only where the page is served (http or https): it keeps the
// page and its app files for offline use, and streams a command's result as a download, so that
// the browser saves it as it is made instead of holding it whole in memory.
// make_page.py writes it beside index.html with @VERSION@, the digest of the page, so that a new
// page is a new service worker, which caches the new files and drops the old ones. A new one
// takes over once no page of the old one is open: so the worker that a page has announced a
// download to is the one that answers it.
'use strict';

const kCache = 'linecipher-@VERSION@';
// The files it keeps, beside it; the folder itself is the page.
const kFiles = ['index.html', 'manifest.webmanifest', 'linecipher-192.png', 'linecipher-512.png',
                'linecipher.svg'];
const kDownloads = 'download/';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
                      .then((cache) => cache.addAll(kFiles.map((file) => new Request(file,
                                                                  {cache: 'reload'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((keys) => Promise.all(keys.filter((key) => key.startsWith(
                                                                  'linecipher-') && key !== kCache)
                                                      .map((key) => caches.delete(key))))
                      .then(() => self.clients.claim()));
});

// The downloads the page has announced, by their id, until their address is asked for; and
// those under way, each the function that takes the page's next message for it.
const announced = new Map();
const running = new Map();

// {download: {id, name}} with a port: the page will send the parts of the result `name` through
// the port, and the address download/ID/NAME answers with them. The port says {ready} back, then
// asks for each part ({pull}). With each part the page sends {id, keep} to the service worker
// itself, which holds it until the download asks for the next part: so the browser does not
// stop the service worker while a download runs. (The parts themselves go through the port:
// a message to the service worker itself is copied through the browser, several times slower.)
self.addEventListener('message', (event) => {
  const data = event.data || {};
  if (data.download && event.ports[0]) {
    const port = event.ports[0];
    announced.set(String(data.download.id), {name: String(data.download.name), port});
    port.postMessage({ready: true});
  } else if (data.keep && running.has(data.id)) {
    event.waitUntil(running.get(data.id)());
  }
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const path = url.pathname.slice(scope.pathname.length);
  if (path.startsWith(kDownloads)) {
    event.respondWith(streamed(path.slice(kDownloads.length).split('/')[0]));
    return;
  }
  const file = path === '' ? 'index.html' : path;
  if (event.request.method !== 'GET' || !kFiles.includes(file)) return;
  event.respondWith(caches.open(kCache)
                        .then((cache) => cache.match(file))
                        .then((kept) => kept || fetch(event.request)));
});

// The response of an announced download: the parts as the page sends them, each asked for
// ({pull}) once the browser has taken the one before, so that only a part or two are held here.
// {part, size} is the next part, {close} the end, {error} a result that will not come whole; the
// browser's cancel (the visitor stopped the download) goes back to the page as {cancelled}.
function streamed(id) {
  const download = announced.get(id);
  if (!download) return new Response('No such download.', {status: 404});
  announced.delete(id);
  const {name, port} = download;
  let taken = null;  // resolves the pull under way once its part is in the stream
  const settle = () => {
    if (taken) taken();
    taken = null;
  };
  const holds = [];  // the {keep} messages' waits, until the next pull
  const release = () => {
    for (const hold of holds.splice(0)) hold();
  };
  const finish = () => {
    running.delete(id);
    port.close();
    settle();
    release();
  };
  const stream = new ReadableStream({
    start(controller) {
      running.set(id, () => new Promise((resolve) => holds.push(resolve)));
      port.onmessage = ({data}) => {
        try {
          if (data.part) {
            controller.enqueue(new Uint8Array(data.part, 0, data.size));
            settle();
            return;
          }
          if (data.close) controller.close();
          if (data.error) controller.error(new Error(data.error));
        } catch (e) {
          port.postMessage({cancelled: String((e && e.message) || e)});
        }
        finish();
      };
    },
    pull() {
      release();  // the part before is taken
      return new Promise((resolve) => {
        taken = resolve;
        port.postMessage({pull: true});
      });
    },
    cancel(reason) {
      port.postMessage({cancelled: String((reason && reason.message) || reason || 'cancelled')});
      finish();
    },
  }, {highWaterMark: 1});
  return new Response(stream, {
    headers: {
      'Content-Type': 'text/plain',
      'Content-Disposition': "attachment; filename*=UTF-8''" + encodeURIComponent(name),
      'X-Content-Type-Options': 'nosniff',
    },
  });
}

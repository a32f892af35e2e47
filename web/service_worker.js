// The page's service worker, used only where the page is served (http or https): it keeps the
// page and its app files for offline use, and streams a command's result as a download, so that
// the browser saves it as it is made instead of holding it whole in memory.
// make_page.py writes it beside index.html with @VERSION@, the digest of the page, so that a new
// page is a new service worker, which caches the new files and drops the old ones.
'use strict';

const kCache = 'linecipher-@VERSION@';
// The files it keeps, beside it; the folder itself is the page.
const kFiles = ['index.html', 'manifest.webmanifest', 'linecipher-192.png', 'linecipher-512.png',
                'linecipher.svg'];
const kDownloads = 'download/';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
                      .then((cache) => cache.addAll(kFiles.map((file) => new Request(file,
                                                                  {cache: 'reload'}))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((keys) => Promise.all(keys.filter((key) => key.startsWith(
                                                                  'linecipher-') && key !== kCache)
                                                      .map((key) => caches.delete(key))))
                      .then(() => self.clients.claim()));
});

// The downloads the page has announced, by their id, until their address is asked for.
const announced = new Map();

// {download: {id, name}} with a port: the page streams the parts of the result `name` through
// the port; the address download/ID/NAME then answers with them. The port says {ready} back.
self.addEventListener('message', (event) => {
  const download = event.data && event.data.download;
  const port = event.ports[0];
  if (!download || !port) return;
  announced.set(String(download.id), {name: String(download.name), port});
  port.postMessage({ready: true});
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
  const stream = new ReadableStream({
    start(controller) {
      port.onmessage = ({data}) => {
        try {
          if (data.part) {
            controller.enqueue(new Uint8Array(data.part, 0, data.size));
          } else if (data.close) {
            controller.close();
            port.close();
          } else if (data.error) {
            controller.error(new Error(data.error));
            port.close();
          }
        } catch (e) {
          port.postMessage({cancelled: String((e && e.message) || e)});
        }
        settle();
      };
    },
    pull() {
      return new Promise((resolve) => {
        taken = resolve;
        port.postMessage({pull: true});
      });
    },
    cancel(reason) {
      port.postMessage({cancelled: String((reason && reason.message) || reason || 'cancelled')});
      port.close();
      settle();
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

#!/usr/bin/env node
// A static file server for the site, on 127.0.0.1 only (nothing else on
// the network reaches it):
//
//   node web/tools/serve.js [--port N] [DIR]     (default: port 8080, build/web)
//
// It serves GET and HEAD of the files under DIR and nothing outside it;
// a folder gives its index.html. Also used by the tests (serve()).
"use strict";

const http = require("http");
const fs = require("fs");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".json": "application/json", ".wasm": "application/wasm",
  ".png": "image/png", ".txt": "text/plain; charset=utf-8",
};

// Starts serving `dir` on 127.0.0.1:port (0: any free port); resolves to
// the http.Server once it listens.
function serve(dir, port = 0) {
  const top = fs.realpathSync(dir);
  const server = http.createServer((req, res) => {
    const deny = (status) => { res.writeHead(status, { "Content-Type": "text/plain" }); res.end(String(status)); };
    if (req.method !== "GET" && req.method !== "HEAD") return deny(405);
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    } catch (e) {
      return deny(400);
    }
    let file = path.join(top, rel);
    fs.realpath(file, (err, real) => {
      if (err) return deny(404);
      if (real !== top && !real.startsWith(top + path.sep)) return deny(404);
      fs.stat(real, (err2, st) => {
        if (err2) return deny(404);
        if (st.isDirectory()) real = path.join(real, "index.html");
        fs.readFile(real, (err3, data) => {
          if (err3) return deny(404);
          res.writeHead(200, { "Content-Type": TYPES[path.extname(real)] || "application/octet-stream",
            "Content-Length": data.length, "Cache-Control": "no-cache" });
          res.end(req.method === "HEAD" ? undefined : data);
        });
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const argv = process.argv.slice(2);
  let port = 8080, dir = path.resolve(__dirname, "../../build/web");
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--port" && i + 1 < argv.length) port = Number(argv[++i]);
    else if (!argv[i].startsWith("-")) dir = argv[i];
    else {
      console.error("usage: serve.js [--port N] [DIR]");
      process.exit(2);
    }
  }
  if (!fs.existsSync(path.join(dir, "index.html"))) {
    console.error("serve.js: no site in " + dir + " (make web builds it)");
    process.exit(1);
  }
  serve(dir, port).then((s) => console.log("serving " + dir + " at http://127.0.0.1:" + s.address().port + "/"),
    (e) => { console.error("serve.js: " + e.message); process.exit(1); });
}

// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Serves the site with Debian's nginx, Apache and Caddy, each from a config
// of the test's own on a loopback port: with the server's defaults, and with
// the README's lines for it (its "Hosting the page"). A first visit in the
// browser must send each file's body at most once, as the server's own
// access log counts them, and with the README's lines each as its Brotli
// copy; then a game plays, and plays again with the server gone. A server
// that names another charset for the page, or that sends a policy of its own
// that refuses the page's code, is tried too.
//
// Usage: node server_test.js ENGINE SITE_DIR TRANSCRIPT_DIR README [CASE...]
//        node server_test.js --list      ENGINE.CASE, one a line, for CTest
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const net = require("net");
const os = require("os");
const path = require("path");
const { browserFor, freePort, runCases } = require("./browsers.js");
const { readTranscripts, waitFor, noVerdict, waitForPrompt, cachedForOffline, playTypedGame } = require("./page_player.js");

const ENGINES = ["chromium", "firefox"];  // WebKit's worker fetches its copies past the HTTP cache
const ROOT = "/var/www/kestrane";  // the site's folder in the README's lines
const root = process.getuid?.() === 0;  // then a server's workers drop to nobody

// The README's lines for each server, its command for the page's policy, and
// that policy as it prints it for the site.
function readmeLines(readme, site) {
    const text = fs.readFileSync(readme, "utf8");
    const section = text.slice(text.indexOf("### Hosting the page"));
    const blocks = {};
    for (const [, info, body] of section.matchAll(/^```(\w+)\n([^]*?)^```$/gm)) {
        blocks[info] ??= body;
    }
    for (const info of ["sh", "nginx", "apache", "caddyfile"]) {
        assert.ok(blocks[info], `the README's "Hosting the page" has no ${info} block`);
    }
    const policy = execFileSync("sh", ["-c", blocks.sh.replaceAll(ROOT, site)], { encoding: "utf8" }).trim();
    assert.match(policy, /^default-src 'self'; script-src .*'sha256-/, "the README's command prints no policy");
    const lines = (info) => blocks[info].replaceAll(ROOT, site).replaceAll("POLICY", policy);
    return { policy, nginx: lines("nginx"), apache: lines("apache"), caddy: lines("caddyfile") };
}

// Each server: its config in `dir`, serving `site` on `port` with `lines`
// added where an operator adds them; its command; and its access log, read
// as one entry a request: the file, its status, the body's bytes and its
// Content-Encoding.
const SERVERS = {
    nginx: {
        config: (dir, site, port, lines) => `
            ${root ? "user nobody nogroup;" : ""}
            pid ${dir}/nginx.pid;
            include /etc/nginx/modules-enabled/*.conf;
            events { worker_connections 768; }
            http {
                # Debian's nginx.conf
                sendfile on;
                tcp_nopush on;
                types_hash_max_size 2048;
                include /etc/nginx/mime.types;
                default_type application/octet-stream;
                gzip on;
                # this test's own
                client_body_temp_path ${dir}/body;
                proxy_temp_path ${dir}/proxy;
                fastcgi_temp_path ${dir}/fastcgi;
                uwsgi_temp_path ${dir}/uwsgi;
                scgi_temp_path ${dir}/scgi;
                log_format kestrane '$uri $status $body_bytes_sent $sent_http_content_encoding';
                access_log ${dir}/access.log kestrane;
                server {
                    listen 127.0.0.1:${port};
                    root ${site};
                    ${lines}
                }
            }`,
        command: (dir, file) => ["/usr/sbin/nginx", ["-c", file, "-e", `${dir}/error.log`, "-g", "daemon off;"]],
        log: (text) => text.split("\n").filter(Boolean).map((line) => {
            const [uri, status, bytes, encoding] = line.split(" ");
            return { uri, status: Number(status), bytes: Number(bytes), encoding: encoding === "-" ? "" : encoding };
        }),
    },
    apache: {
        config: (dir, site, port, lines, outside = "") => `
            ServerRoot /etc/apache2
            ServerName 127.0.0.1
            Listen 127.0.0.1:${port}
            PidFile ${dir}/apache.pid
            DefaultRuntimeDir ${dir}
            Mutex file:${dir} default
            ErrorLog ${dir}/error.log
            ${root ? "User nobody\nGroup nogroup" : ""}
            # the modules that Debian enables, and those that the README's lines name
            IncludeOptional /etc/apache2/mods-enabled/*.load
            IncludeOptional /etc/apache2/mods-enabled/*.conf
            ${/^Header /m.test(lines) ? "Include /etc/apache2/mods-available/headers.load" : ""}
            ${/^RewriteEngine /m.test(lines) ? "Include /etc/apache2/mods-available/rewrite.load" : ""}
            TypesConfig /etc/mime.types
            LogFormat "%U %>s %B %{Content-Encoding}o" kestrane
            CustomLog ${dir}/access.log kestrane
            ${outside}
            DocumentRoot ${site}
            <Directory ${site}>
                Require all granted
                ${lines}
            </Directory>`,
        command: (dir, file) => ["/usr/sbin/apache2", ["-f", file, "-DFOREGROUND"]],
        log: (text) => SERVERS.nginx.log(text),
    },
    caddy: {
        config: (dir, site, port, lines) => `{
                admin off
            }
            http://127.0.0.1:${port} {
                log {
                    output file ${dir}/access.log
                    format json
                }
                ${lines || `root * ${site}\nfile_server`}
            }`,
        command: (dir, file) => ["/usr/bin/caddy", ["run", "--config", file, "--adapter", "caddyfile"],
            { XDG_DATA_HOME: dir, XDG_CONFIG_HOME: dir, HOME: dir }],
        log: (text) => text.split("\n").filter(Boolean).map((line) => JSON.parse(line))
            .filter((entry) => entry.request).map(({ request, status, size, resp_headers: headers }) => ({
                uri: request.uri, status, bytes: size, encoding: (headers["Content-Encoding"] || [""])[0],
            })),
    },
};

// The cases: the server, whether with the README's lines, what else its
// config says, and whether the page can play there.
const CASES = {
    nginx_s_defaults_send_each_file_once: { server: "nginx" },
    nginx_with_the_readme_s_lines_sends_each_brotli_copy_once: { server: "nginx", readme: true },
    apache_s_defaults_send_each_file_once: { server: "apache" },
    apache_with_the_readme_s_lines_sends_each_brotli_copy_once: { server: "apache", readme: true },
    caddy_s_defaults_send_each_file_once: { server: "caddy" },
    caddy_with_the_readme_s_lines_sends_each_brotli_copy_once: { server: "caddy", readme: true },
    // as shared hosts set it
    apache_that_names_latin_1_for_the_page_plays: { server: "apache", outside: "AddDefaultCharset ISO-8859-1" },
    nginx_with_a_policy_that_refuses_the_page_s_code_names_it: { server: "nginx",
        lines: "add_header Content-Security-Policy \"default-src 'self'\";", refused: true },
};

// Starts `name` on a copy of the site, readable by its workers, and returns
// once it answers.
async function start(name, siteDir, lines, outside) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kestrane-${name}-`));
    fs.chmodSync(dir, 0o755);
    const site = path.join(dir, "site");
    fs.cpSync(siteDir, site, { recursive: true });
    const port = await freePort();
    const server = SERVERS[name];
    const file = path.join(dir, `${name}.conf`);
    fs.writeFileSync(file, server.config(dir, site, port, lines(site), outside));
    const [command, args, env = {}] = server.command(dir, file);
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    child.stderr.on("data", (chunk) => { said += chunk; });
    const exited = new Promise((resolve) => child.on("exit", resolve));
    for (const deadline = Date.now() + 10000; ;) {
        const up = await new Promise((resolve) => net.connect(port, "127.0.0.1")
            .on("connect", function () { this.destroy(); resolve(true); }).on("error", () => resolve(false)));
        if (up) break;
        assert.ok(child.exitCode === null && Date.now() < deadline, `${name} did not start: ${said}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return {
        url: `http://127.0.0.1:${port}/`,
        site,
        // what the server sent, by the file of the site it sent
        sent: () => server.log(fs.existsSync(path.join(dir, "access.log"))  // Caddy's comes with its first entry
            ? fs.readFileSync(path.join(dir, "access.log"), "utf8") : "")
            .map((entry) => ({ ...entry, file: entry.uri.replace(/\/$/, "/index.html").slice(1) })),
        // and since when a visit began
        mark() {
            this.before = this.sent().length;
        },
        visit() {
            return this.sent().slice(this.before);
        },
        async stop() {
            child.kill("SIGTERM");
            await exited;
        },
        remove: () => fs.rmSync(dir, { recursive: true, force: true }),
        before: 0,
    };
}

// One GET of `file`, taking `encoding`: its status, headers and body.
const get = (url, file, encoding) => new Promise((resolve, reject) => {
    http.get(new URL(file === "index.html" ? "" : file, url), { headers: { "Accept-Encoding": encoding } }, (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
            body: Buffer.concat(chunks) }));
    }).on("error", reject);
});

// What the README's lines must make the server send for each file that has
// compressed copies: the copy the browser takes, with the file's type, its
// encoding, Vary, caching that suits it and the page's policy.
async function checkHeaders(url, site, policy) {
    const types = { html: /^text\/html; charset=utf-8$/i, js: /^(text|application)\/javascript(; charset=utf-8)?$/i,
        txt: /^text\/plain; charset=utf-8$/i, webmanifest: /^application\/manifest\+json$/ };
    const files = fs.readdirSync(site).filter((file) => fs.existsSync(path.join(site, `${file}.br`)));
    assert.ok(files.includes("index.html") && files.includes("manifest.webmanifest"), `compressed: ${files}`);
    for (const file of [...files, "icon-192.png"]) {
        const extension = path.extname(file).slice(1);
        const caching = /^(png|txt)$/.test(extension) ? "max-age=604800" : "no-cache";
        for (const [accepted, copy, encoding] of [["br, gzip", ".br", "br"], ["gzip", ".gz", "gzip"], ["", "", undefined]]) {
            const { status, headers, body } = await get(url, file, accepted);
            const what = `${file} taking "${accepted}"`;
            assert.equal(status, 200, what);
            assert.equal(headers["cache-control"], caching, `${what}: Cache-Control`);
            if (extension === "png") break;
            assert.ok(body.equals(fs.readFileSync(path.join(site, file + copy))), `${what}: not ${file}${copy}`);
            assert.equal(headers["content-encoding"], encoding, `${what}: Content-Encoding`);
            assert.equal(headers["content-language"], undefined, `${what}: Content-Language`);  // not Breton
            assert.match(headers["content-type"] || "", types[extension], `${what}: Content-Type`);
            if (encoding) {  // a cache must not give it to a browser that takes none
                assert.match(headers.vary || "", /Accept-Encoding/i, `${what}: Vary`);
            }
            if (file === "index.html") {
                assert.equal(headers["content-security-policy"], policy, `${what}: the policy`);
            }
        }
    }
}

async function playCase(engine, name, siteDir, readme) {
    const { server: serverName, readme: withReadme, lines = "", outside, refused } = CASES[name];
    let policy = null;
    const server = await start(serverName, siteDir, (site) => {
        if (!withReadme) return lines;
        const found = readmeLines(readme, site);
        policy = found.policy;
        return found[serverName];
    }, outside);
    let page = null;
    try {
        if (withReadme) await checkHeaders(server.url, server.site, policy);
        page = await (await browserFor(engine)).session({ incognito: true });
        server.mark();
        await page.goto(server.url);
        if (refused) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(shown.fault.includes("Content-Security-Policy") && noVerdict(shown.text),
                `the page says "${shown.fault}"`);
            return;
        }
        await waitForPrompt(page);
        await cachedForOffline(page);
        const sent = server.visit().filter(({ status }) => status === 200);
        const bodies = {};
        for (const { file } of sent) bodies[file] = (bodies[file] || 0) + 1;
        const bytes = sent.reduce((sum, entry) => sum + entry.bytes, 0);
        console.log(`# ${engine}, ${name}: a first visit sent ${bytes} bytes: `
            + sent.map((entry) => `${entry.file} ${entry.bytes}${entry.encoding ? ` ${entry.encoding}` : ""}`).join(", "));
        const twice = Object.entries(bodies).filter(([, count]) => count > 1);
        assert.deepEqual(twice, [], `sent more than once: ${JSON.stringify(sent)}`);
        if (withReadme) {
            const plain = sent.filter(({ file }) => fs.existsSync(path.join(server.site, `${file}.br`)))
                .filter(({ encoding }) => encoding !== "br");
            assert.deepEqual(plain, [], "sent other than as its Brotli copy");
        }
        await playTypedGame(page, ["3"]);
        await server.stop();
        await page.goto(server.url);
        await waitForPrompt(page);
        await playTypedGame(page, ["3"]);
    } finally {
        if (page) await page.close().catch(() => {});
        await server.stop();
        server.remove();
    }
}

runCases("server_test.js", ENGINES, Object.keys(CASES), ["SITE_DIR", "TRANSCRIPT_DIR", "README"],
    (engine, name, siteDir, transcriptDir, readme) => {
        readTranscripts(transcriptDir);
        return playCase(engine, name, path.resolve(siteDir), path.resolve(readme));
    });

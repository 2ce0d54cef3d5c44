"""NginxPeer: nginx doing the same work as our server, or the least nginx needs for the same
answers, from a generated configuration."""

import os

from process import Process
from run_dir import kTagline

# The headers-more module lets nginx name itself as ours does (its own Server header is fixed).
kHeadersMore = "/usr/lib/nginx/modules/ngx_http_headers_more_filter_module.so"

kConfigTemplate = """\
{modules}daemon off;
master_process on;
worker_processes {workers};
pid {prefix}/nginx/nginx-{tag}.pid;
error_log {prefix}/logs/nginx-{tag}.error.log warn;

events {{
    worker_connections 16384;
}}

http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    # Ours names the charset of text types, as nginx does with this for text/plain and text/html.
    charset utf-8;
{logs}
    sendfile on;
    tcp_nopush on;
    server_tokens off;
    # Ours sends no ETag.
    etag off;
    # Our server keeps a keep-alive connection for as many requests as the client sends.
    keepalive_requests 1000000;
    client_body_temp_path {prefix}/nginx/body;
    proxy_temp_path {prefix}/nginx/proxy;
    fastcgi_temp_path {prefix}/nginx/fastcgi;
    uwsgi_temp_path {prefix}/nginx/uwsgi;
    scgi_temp_path {prefix}/nginx/scgi;

    server {{
        listen {port};
        root {prefix}/public;
{locations}
    }}
}}
"""

# Ours writes a line when a request starts and one when it completes: two writes a request.
kTwoLogs = """\
    log_format started 'Started $request_method $uri for $remote_addr';
    access_log {prefix}/logs/nginx-{tag}.started.log started;
    access_log {prefix}/logs/nginx-{tag}.access.log;"""
kOneLog = "    access_log {prefix}/logs/nginx-{tag}.access.log;"

# The answer to /test, and the head of a location serving static/ with our identification.
kTestAnswer = """\
            default_type text/plain;
            add_header X-App "{tagline}";
            {identify}
            return 200 "This is a response";"""
kStaticAnswer = """\
            root {prefix}/static;
            add_header X-App "{tagline}";
            {identify}"""

kSameWork = """
        # Ours looks /test up in both file trees before the router answers it.
        location = /test {{
            try_files $uri @test_static;
        }}
        location @test_static {{
            root {prefix}/static;
            try_files $uri @test_page;
        }}
        location @test_page {{
{test_answer}
        }}
        # Files from public go out without the identification header, as ours do.
        location / {{
            try_files $uri @static;
        }}
        location @static {{
{static_answer}
            try_files $uri /templates/404.html;
        }}"""

# The same answers with no file look-up before /test and one log line a request.
kMinimal = """
        location = /test {{
{test_answer}
        }}
        location / {{
            try_files $uri @static;
        }}
        location @static {{
{static_answer}
            try_files /templates/404.html =404;
        }}"""


class NginxPeer:
    """nginx on port with one worker per thread of our limit, logs in run_dir/logs. minimal
    answers /test at once with one log line a request; server_header, when given, replaces
    nginx's Server header where ours sends its identification (needs kHeadersMore)."""

    def __init__(self, run_dir, port, workers, tag, cpus=None, minimal=False, server_header=None):
        config = run_dir.Join(f"nginx/nginx-{tag}.conf")
        values = {"prefix": run_dir.path, "tag": tag, "tagline": kTagline,
                  "identify": f'more_set_headers "Server: {server_header}";'
                  if server_header else ""}
        values["test_answer"] = kTestAnswer.format(**values)
        values["static_answer"] = kStaticAnswer.format(**values)
        with open(config, "w") as out:
            out.write(kConfigTemplate.format(
                workers=workers, port=port,
                modules=f"load_module {kHeadersMore};\n" if server_header else "",
                logs=(kOneLog if minimal else kTwoLogs).format(**values),
                locations=(kMinimal if minimal else kSameWork).format(**values), **values))
        logs = run_dir.Join("logs")
        self.process = Process(["nginx", "-p", run_dir.Join("nginx"), "-c", config],
                               run_dir.path, os.path.join(logs, f"nginx-{tag}.out"),
                               os.path.join(logs, f"nginx-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()

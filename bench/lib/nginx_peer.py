"""NginxPeer: nginx doing the same work as our server, from a generated configuration."""

import os

from process import Process
from run_dir import kTagline

kConfigTemplate = """\
daemon off;
master_process on;
worker_processes {workers};
pid {prefix}/nginx/nginx.pid;
error_log {prefix}/logs/nginx-{tag}.error.log warn;

events {{
    worker_connections 16384;
}}

http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    # Ours names the charset of text types, as nginx does with this for text/plain and text/html.
    charset utf-8;
    # Ours writes a line when a request starts and one when it completes: two writes a request.
    log_format started 'Started $request_method $uri for $remote_addr';
    access_log {prefix}/logs/nginx-{tag}.started.log started;
    access_log {prefix}/logs/nginx-{tag}.access.log;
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

        # Ours looks /test up in both file trees before the router answers it.
        location = /test {{
            try_files $uri @test_static;
        }}
        location @test_static {{
            root {prefix}/static;
            try_files $uri @test_page;
        }}
        location @test_page {{
            default_type text/plain;
            add_header X-App "{tagline}";
            return 200 "This is a response";
        }}
        # Files from public go out without the identification header, as ours do.
        location / {{
            try_files $uri @static;
        }}
        location @static {{
            root {prefix}/static;
            add_header X-App "{tagline}";
            try_files $uri /templates/404.html;
        }}
    }}
}}
"""


class NginxPeer:
    """nginx on port with one worker per thread of our limit, logs in run_dir/logs."""

    def __init__(self, run_dir, port, workers, tag, cpus=None):
        config = run_dir.Join(f"nginx/nginx-{tag}.conf")
        with open(config, "w") as out:
            out.write(kConfigTemplate.format(workers=workers, prefix=run_dir.path, port=port,
                                             tag=tag, tagline=kTagline))
        logs = run_dir.Join("logs")
        self.process = Process(["nginx", "-p", run_dir.Join("nginx"), "-c", config],
                               run_dir.path, os.path.join(logs, f"nginx-{tag}.out"),
                               os.path.join(logs, f"nginx-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()

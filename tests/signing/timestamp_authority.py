#!/usr/bin/env python3
"""Runs a command beside a throwaway RFC 3161 time-stamp authority on
127.0.0.1, for the signing tests.

    timestamp_authority.py --openssl OPENSSL -- COMMAND [ARGS...]

Makes a TSA key and certificate (extended key usage timeStamping, critical)
in a temporary folder, answers each HTTP POST of a time-stamp query with
`openssl ts -reply`, and runs COMMAND with CORVANELUMEDRA_TEST_TSA_URL (the
server's URL) and CORVANELUMEDRA_TEST_TSA_CERT (the certificate, to verify
against) in its environment. Stops the server, removes the folder and
exits with COMMAND's status.
"""
import argparse
import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG = """\
[req]
distinguished_name = dn
[dn]
[tsa_ext]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = {dir}
serial = {dir}/serial
signer_cert = {dir}/tsa.pem
signer_key = {dir}/tsa.key
certs = {dir}/tsa.pem
default_policy = 1.2.3.4.1
digests = sha256
ess_cert_id_alg = sha256
signer_digest = sha256
accuracy = secs:1
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--openssl", default="openssl")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        sys.exit("timestamp_authority: no command")

    with tempfile.TemporaryDirectory(prefix="tsa-") as folder:
        config = os.path.join(folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write(CONFIG.format(dir=folder))
        with open(os.path.join(folder, "serial"), "w") as f:
            f.write("01\n")
        subprocess.run([args.openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-keyout", os.path.join(folder, "tsa.key"), "-out", os.path.join(folder, "tsa.pem"),
                        "-subj", "/CN=CorvaneLumedra throwaway time-stamp authority", "-config", config,
                        "-extensions", "tsa_ext"], check=True, capture_output=True)
        lock = threading.Lock()

        class Responder(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with lock, tempfile.NamedTemporaryFile(dir=folder, suffix=".tsq", delete=False) as f:
                    f.write(query)
                    f.close()
                    reply = subprocess.run([args.openssl, "ts", "-reply", "-config", config, "-queryfile", f.name],
                                           capture_output=True)
                    os.remove(f.name)
                if reply.returncode != 0 or not reply.stdout:
                    self.send_error(500, "openssl ts -reply failed")
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply.stdout)))
                self.end_headers()
                self.wfile.write(reply.stdout)

            def log_message(self, *_):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Responder)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        env = dict(os.environ, CORVANELUMEDRA_TEST_TSA_URL=f"http://127.0.0.1:{server.server_address[1]}/",
                   CORVANELUMEDRA_TEST_TSA_CERT=os.path.join(folder, "tsa.pem"))
        try:
            status = subprocess.run(command, env=env).returncode
        finally:
            server.shutdown()
            server.server_close()
    return status


if __name__ == "__main__":
    sys.exit(main())

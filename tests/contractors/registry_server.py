#!/usr/bin/env python3
"""HTTPS stand-in for the company registry and the VAT white list, for the
clients' tests.

Serves canned replies by NIP on /gus/gus.php (registry) and on
/api/search/nip/<nip> (white list), appends every request it reads
(method, path, headers in order) as one JSON line to the log file, and prints
"PORT <n>" once it listens. It exits when its standard input closes (the test
process ended, however it ended) or after --lifetime seconds.
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DATA = {
    "status": "ok",
    "data": {
        "nazwa": "Zakład Usługowy „Żółw” Sp. z o.o.",
        "adres": "ul. Źródlana 5/7",
        "kod_pocztowy": "00-950",
        "miejscowosc": "Łódź",
        "telefon": 221234567,
        "email": None,
        "www": {"adres": "https://example.test"},
    },
}

# Another name of this same server, trusted by its certificate too: a
# redirect there leaves the configured host without failing the TLS check.
OTHER_HOST = "obcy.localhost"


def subject(name, nip, status, working=None, residence=None):
    s = {
        "name": name,
        "nip": nip,
        "regon": "123456785",
        "krs": None,
        "workingAddress": working,
        "residenceAddress": residence,
        "accountNumbers": ["61109010140000071219812874"],
        "registrationLegalDate": "2015-03-02",
    }
    if status is not None:
        s["statusVat"] = status
    return s


# White-list replies by NIP: (HTTP status, body as an object).
WHITE_LIST = {
    "1234563218": (200, subject("ZAKŁAD USŁUGOWY ŻÓŁW SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ",
                                "1234563218", "Czynny", working="UL. DŁUGA 5/3, 31-147 KRAKÓW")),
    "5260250995": (200, subject("JAN NOWAK", "5260250995", "Zwolniony",
                                residence="KOWALE 12, 83-000 PRUSZCZ GDAŃSKI")),
    "2000000001": (200, subject("PIEKARNIA ŻYTNIA S.C. ANNA KOWALSKA, JAN KOWALSKI", "2000000001",
                                "Czynny", working="AL. JANA PAWŁA II 12 LOK. 4, 00-175 WARSZAWA")),
    "3000000007": (200, subject("HURTOWNIA OGRODNICZA ZIELEŃ", "3000000007", "Czynny",
                                working="ZIELONA 1, 65-001 ZIELONA GÓRA")),
    "1000000070": (200, subject("FIRMA WYKREŚLONA", "1000000070", None,
                                working="UL. KRÓTKA 1, 00-001 WARSZAWA")),
    "1000000087": (200, subject("BEZ ADRESU", "1000000087", "Czynny")),
    "1000000012": (200, None),
    "1000000029": (400, {"code": "WL-195", "message": "Przekroczono limit zapytań."}),
    # Removed from the register: a subject, but no VAT taxpayer.
    "1000000093": (200, dict(subject("FIRMA USUNIĘTA", "1000000093", "Niezarejestrowany",
                                     working="UL. POLNA 2, 30-001 KRAKÓW"),
                             removalDate="2024-02-15", removalBasis="Art. 96 ust. 9")),
    # The daily search limit.
    "1000000101": (429, {"code": "WL-191", "message": "Limit zapytań na dzień wyczerpany."}),
    # An answer about another NIP than the one asked.
    "1000000118": (200, subject("OBCA FIRMA", "1234563218", "Czynny",
                                working="UL. DŁUGA 5/3, 31-147 KRAKÓW")),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
        }
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def reply(self, status, body=b"", content_type="application/json", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.reply(302, b"moved", "text/plain", [("Location", location)])

    def white_list(self, nip):
        port = self.server.server_address[1]
        if nip == "1000000035":
            time.sleep(8)  # longer than the client's time-out in the tests
        if nip == "1000000041":
            self.reply(200, b'{"result":{"x":"' + b"a" * (2 * 1024 * 1024) + b'"}}')
        elif nip == "1000000058":
            self.redirect(f"https://{OTHER_HOST}:{port}/api/search/nip/1234563218")
        elif nip == "1000000064":
            self.redirect("/api/search/nip/1234563218?date=2000-01-01")
        elif nip in WHITE_LIST:
            status, body = WHITE_LIST[nip]
            if status == 200:
                body = {"result": {"subject": body, "requestId": f"z{nip[-4:]}-8d0e3f4"}}
            self.reply(status, json.dumps(body, ensure_ascii=False).encode("utf-8"))
        else:
            self.reply(200, b'{"result":{"subject":null,"requestId":"brak-0000"}}')

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/api/search/nip/"):
            self.white_list(url.path[len("/api/search/nip/"):])
            return
        if url.path != "/gus/gus.php":
            self.reply(404, b"brak", "text/plain")
            return
        nip = urllib.parse.parse_qs(url.query).get("nip", [""])[0]
        port = self.server.server_address[1]
        if nip in ("1234563218", "1000000118"):
            if nip == "1000000118":
                time.sleep(2)  # a slow registry: the window must keep answering
            self.reply(200, json.dumps(DATA, ensure_ascii=False).encode("utf-8"))
        elif nip == "1000000001":
            self.reply(200, b"{}")
        elif nip == "1000000002":
            self.reply(200, "To nie jest JSON".encode("utf-8"), "text/plain")
        elif nip == "1000000003":
            self.reply(404, b'{"error":"not found"}')
        elif nip == "1000000004":
            self.reply(500, b'{"error":"internal"}')
        elif nip == "1000000005":
            self.redirect("/gus/gus.php?nip=1234563218")
        elif nip == "1000000006":
            self.redirect("/gus/gus.php?nip=1000000006")
        elif nip == "1000000007":
            self.redirect(f"http://localhost:{port}/gus/gus.php?nip=1234563218")
        elif nip == "1000000008":
            self.reply(200, b'{"x":"' + b"a" * (2 * 1024 * 1024) + b'"}')
        elif nip == "1000000009":
            # No Content-Length, so only the running count can stop it.
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(b'{"x":"')
                chunk = b"a" * 65536
                for _ in range(64):
                    self.wfile.write(chunk)
                self.wfile.write(b'"}')
            except OSError:
                pass
            self.close_connection = True
        elif nip == "1000000010":
            self.redirect(f"https://{OTHER_HOST}:{port}/gus/gus.php?nip=1234563218")
        elif nip == "2000000001":
            # A NIP that passes the checksum and has no "data" in its reply.
            self.reply(200, b'{"status":"ok"}')
        elif nip == "3000000007":
            # A NIP that passes the checksum and is unknown to the service.
            self.reply(404, b'{"error":"not found"}')
        else:
            self.reply(404, b'{"error":"unknown"}')


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, log_path):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.log_path = log_path
        self.log_lock = threading.Lock()

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so a client that
        # refuses the certificate costs nothing but that thread.
        try:
            request.settimeout(10)
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        try:
            super().finish_request(tls, client_address)
        except OSError:
            pass

    def handle_error(self, request, client_address):
        pass


def exit_when_stdin_closes():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(context, args.log)

    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()

    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

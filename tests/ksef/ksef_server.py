#!/usr/bin/env python3
"""HTTPS stand-in for the KSeF 2.0 API (the online-session subset), for the
client's tests.

Real cryptography throughout: its own RSA key pairs served as the public-key
certificates, the KSeF token decrypted with RSA-OAEP SHA-256, the session key
unwrapped, the invoice decrypted (AES-256-CBC/PKCS#7) with both hashes and
sizes checked, FA(3) checked against the schema (xmllint with the catalog) and
against KSeF's own rules, KSeF numbers with their CRC-8, UPO v4-3.

Faults are switched by the test through a JSON file (--faults), read on every
request: {"name": count, ...}; each use lowers the count.
Purchase invoices: every *.xml in --purchases is an invoice issued to the
firm, served by POST /invoices/query/metadata (Subject2, PermanentStorage
dates, at most three months, paging, at most --page-cap a page) and
GET /invoices/ksef/{number}. A file is stored for good the first time a query
sees it, so files the test adds later arrive as new invoices. Files are
served whatever their buyer or form, so the client's own checks are what a
test sees. "@KSEF:<file>@" in a file becomes that file's KSeF number.

Every request is appended to --log as one JSON line. Prints "PORT <n>" once
it listens; exits when standard input closes or after --lifetime seconds.
"""
import argparse
import base64
import datetime
import hashlib
import json
import os
import re
import secrets
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as apad, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.x509.oid import NameOID

FA = "{http://crd.gov.pl/wzor/2025/06/25/13775/}"
LOCK = threading.Lock()
STATE = {"challenges": {}, "auth": {}, "access": {}, "refresh": {}, "sessions": {},
         "accepted": {}, "polls": {}}


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def iso(t):
    return t.isoformat(timespec="milliseconds").replace("+00:00", "Z")


def make_cert(cn, days_from, days_to):
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    t = now_utc()
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(t + datetime.timedelta(days=days_from))
            .not_valid_after(t + datetime.timedelta(days=days_to)).sign(key, hashes.SHA256()))
    return key, cert


def crc8(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def ksef_number(nip):
    body = "%s-%s-%s" % (nip, now_utc().strftime("%Y%m%d"), secrets.token_hex(6).upper())
    return "%s-%02X" % (body, crc8(body.encode()))


def nip_ok(nip):
    if not re.fullmatch(r"[0-9]{10}", nip or ""):
        return False
    w = [6, 5, 7, 2, 3, 4, 5, 6, 7]
    s = sum(int(nip[i]) * w[i] for i in range(9)) % 11
    return s != 10 and s == int(nip[9])


def oaep():
    return apad.OAEP(mgf=apad.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)


def reference():
    return "%s-SE-%s-%s-%s" % (now_utc().strftime("%Y%m%d"), secrets.token_hex(5).upper(),
                               secrets.token_hex(5).upper(), secrets.token_hex(1).upper())


def exception(code, text, details=None):
    return {"exception": {"exceptionDetailList": [
        {"exceptionCode": code, "exceptionDescription": text, "details": details or []}],
        "referenceNumber": reference(), "serviceCode": "stand-in",
        "timestamp": iso(now_utc())}}


class Server:
    def __init__(self, args):
        self.args = args
        self.token_key, self.token_cert = make_cert("KSeF token", -1, 30)
        self.sym_key, self.sym_cert = make_cert("KSeF symmetric", -1, 30)
        # A certificate already expired for token encryption, listed first: the
        # client must pick by its dates, not by its place in the list.
        self.old_key, self.old_cert = make_cert("KSeF token old", -40, -10)

    def fault(self, name):
        if not self.args.faults or not os.path.exists(self.args.faults):
            return False
        with LOCK:
            with open(self.args.faults) as f:
                text = f.read().strip()
            faults = json.loads(text) if text else {}
            n = faults.get(name, 0)
            if n <= 0:
                return False
            faults[name] = n - 1
            with open(self.args.faults, "w") as f:
                json.dump(faults, f)
            return True


def countdown(self, name):
    """Fault n > 0: n - 1 more requests pass, then one fails."""
    if not self.args.faults or not os.path.exists(self.args.faults):
        return False
    with LOCK:
        with open(self.args.faults) as f:
            text = f.read().strip()
        faults = json.loads(text) if text else {}
        n = faults.get(name, 0)
        if n <= 0:
            return False
        faults[name] = n - 1
        with open(self.args.faults, "w") as f:
            json.dump(faults, f)
        return n == 1


Server.countdown = countdown


def cert_entry(cert, usage):
    return {"certificate": base64.b64encode(cert.public_bytes(serialization.Encoding.DER)).decode(),
            "certificateId": secrets.token_hex(8), "publicKeyId": secrets.token_hex(8),
            "validFrom": iso(cert.not_valid_before.replace(tzinfo=datetime.timezone.utc)),
            "validTo": iso(cert.not_valid_after.replace(tzinfo=datetime.timezone.utc)),
            "usage": usage}


def check_invoice(server, session, xml):
    """KSeF's verification of one invoice: (code, description, details, fields)."""
    for ch in xml.decode("utf-8", "replace"):
        if ord(ch) < 0x20 and ch not in "\t\r\n":
            return 450, "Błąd weryfikacji semantyki dokumentu faktury", ["Niedozwolony znak sterujący"], {}
    with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
        f.write(xml)
        path = f.name
    try:
        env = dict(os.environ, XML_CATALOG_FILES=os.path.join(server.args.schema_dir, "catalog.xml"))
        r = subprocess.run(["xmllint", "--noout", "--nonet", "--schema",
                            os.path.join(server.args.schema_dir, "schemat_FA(3)_v1-0E.xsd"), path],
                           capture_output=True, text=True, env=env)
    finally:
        os.unlink(path)
    if r.returncode != 0:
        return 430, "Błąd weryfikacji pliku faktury", [r.stderr.strip()[-400:]], {}
    root = ET.fromstring(xml)
    seller = root.findtext(FA + "Podmiot1/" + FA + "DaneIdentyfikacyjne/" + FA + "NIP") or ""
    buyer = root.findtext(FA + "Podmiot2/" + FA + "DaneIdentyfikacyjne/" + FA + "NIP")
    issued = root.findtext(FA + "Fa/" + FA + "P_1") or ""
    number = root.findtext(FA + "Fa/" + FA + "P_2") or ""
    kind = root.findtext(FA + "Fa/" + FA + "RodzajFaktury") or ""
    fields = {"seller": seller, "issued": issued, "number": number, "kind": kind}
    if seller != session["nip"]:
        return 450, "Błąd weryfikacji semantyki dokumentu faktury", [
            "NIP sprzedawcy %s różni się od NIP kontekstu %s" % (seller, session["nip"])], fields
    if not nip_ok(seller) or (buyer is not None and not nip_ok(buyer)):
        return 450, "Błąd weryfikacji semantyki dokumentu faktury", ["Nieprawidłowy NIP"], fields
    if issued > now_utc().date().isoformat():
        return 450, "Błąd weryfikacji semantyki dokumentu faktury", [
            "Data wystawienia %s jest późniejsza niż data bieżąca" % issued], fields
    if server.fault("reject"):
        return 450, "Błąd weryfikacji semantyki dokumentu faktury", ["Odrzucenie na żądanie testu"], fields
    with LOCK:
        if (seller, kind, number) in STATE["accepted"]:
            return 440, "Duplikat faktury", [
                "Faktura o numerze %s już istnieje: %s" % (number, STATE["accepted"][(seller, kind, number)])], fields
    return 200, "Sukces", [], fields


def upo(session_ref, session, inv):
    return ("""<?xml version="1.0" encoding="utf-8"?>
<Potwierdzenie xmlns="http://upo.schematy.mf.gov.pl/KSeF/v4-3">
\t<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>
\t<NumerReferencyjnySesji>%s</NumerReferencyjnySesji>
\t<Uwierzytelnienie>
\t\t<IdKontekstu>
\t\t\t<Nip>%s</Nip>
\t\t</IdKontekstu>
\t\t<SkrotDokumentuUwierzytelniajacego>%s</SkrotDokumentuUwierzytelniajacego>
\t</Uwierzytelnienie>
\t<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>
\t<KodFormularza>FA (3)</KodFormularza>
\t<Dokument>
\t\t<NipSprzedawcy>%s</NipSprzedawcy>
\t\t<NumerKSeFDokumentu>%s</NumerKSeFDokumentu>
\t\t<NumerFaktury>%s</NumerFaktury>
\t\t<DataWystawieniaFaktury>%s</DataWystawieniaFaktury>
\t\t<DataPrzeslaniaDokumentu>%s</DataPrzeslaniaDokumentu>
\t\t<DataNadaniaNumeruKSeF>%s</DataNadaniaNumeruKSeF>
\t\t<SkrotDokumentu>%s</SkrotDokumentu>
\t\t<TrybWysylki>Online</TrybWysylki>
\t</Dokument>
</Potwierdzenie>
""" % (session_ref, session["nip"], base64.b64encode(hashlib.sha256(session_ref.encode()).digest()).decode(),
       inv["fields"]["seller"], inv["ksefNumber"], escape(inv["fields"]["number"]),
       inv["fields"]["issued"], inv["received"], inv["received"], inv["hash"])).encode()


PURCHASE_NS = re.compile(rb"<(?:\w+:)?(NIP|P_1|P_2|P_15|RodzajFaktury|KodWaluty)>([^<]*)<")


def purchase_fields(data):
    """The metadata KSeF would list, read leniently: a malformed file still
    has a row, as an invoice KSeF accepted under an older rule would."""
    found = {}
    nips = []
    for m in PURCHASE_NS.finditer(data):
        k, v = m.group(1).decode(), m.group(2).decode("utf-8", "replace")
        if k == "NIP":
            nips.append(v)
        else:
            found.setdefault(k, v)
    return {"seller": nips[0] if nips else "1111111111", "buyer": nips[1] if len(nips) > 1 else "",
            "issued": found.get("P_1", "2026-01-01"), "number": found.get("P_2", "?"),
            "gross": found.get("P_15", "0"), "kind": found.get("RodzajFaktury", "VAT"),
            "currency": found.get("KodWaluty", "PLN")}


def purchases(server):
    """Every purchase file with its KSeF number and storage time, in storage order."""
    folder = server.args.purchases
    if not folder:
        return []
    with LOCK:
        stored = STATE.setdefault("purchases", {})
        for name in sorted(os.listdir(folder)):
            if name.endswith(".xml") and name not in stored:
                with open(os.path.join(folder, name), "rb") as f:
                    fields = purchase_fields(f.read())
                body = "%s-%s-%s" % (fields["seller"], fields["issued"].replace("-", ""),
                                     hashlib.sha256(name.encode()).hexdigest()[:12].upper())
                # Stored when the test wrote it, in KSeF's milliseconds, so a
                # fetch that began after the write finds it. Files written in
                # one millisecond share it, as invoices in KSeF may.
                written = datetime.datetime.fromtimestamp(
                    os.path.getmtime(os.path.join(folder, name)), datetime.timezone.utc)
                t = written.replace(microsecond=written.microsecond // 1000 * 1000)
                stored[name] = {"ksefNumber": "%s-%02X" % (body, crc8(body.encode())), "stored": t,
                                "fields": fields}
        return sorted(stored.items(), key=lambda kv: (kv[1]["stored"], kv[0]))


def purchase_xml(server, name):
    with open(os.path.join(server.args.purchases, name), "rb") as f:
        data = f.read()
    numbers = {n: p["ksefNumber"] for n, p in purchases(server)}
    return re.sub(rb"@KSEF:([^@]+)@", lambda m: numbers.get(m.group(1).decode(), "?").encode(), data)


def parse_time(text):
    t = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    if t.tzinfo is None:
        raise ValueError("no offset")
    return t


def escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def make_handler(server):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def reply(self, status, body=None, ctype="application/json", headers=()):
            data = b"" if body is None else (body if isinstance(body, bytes) else
                                              json.dumps(body, ensure_ascii=False).encode())
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            if data:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def bearer(self):
            h = self.headers.get("Authorization", "")
            return h[7:] if h.startswith("Bearer ") else ""

        def record(self, body):
            if server.args.log:
                with LOCK, open(server.args.log, "a") as f:
                    f.write(json.dumps({"method": self.command, "path": self.path,
                                        "size": len(body)}) + "\n")

        def do_GET(self):
            self.handle_any(b"")

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0"))
            self.handle_any(self.rfile.read(n) if n else b"")

        def handle_any(self, body):
            self.record(body)
            path = self.path.split("?")[0]
            if not path.startswith("/v2/"):
                return self.reply(404, exception(404, "Nie znaleziono"))
            p = path[3:]
            try:
                return self.route(p, body)
            except Exception as e:  # the test should see the cause, not a hang
                return self.reply(500, exception(500, "Nieznany błąd", [repr(e)]))

        def access_session(self):
            token = self.bearer()
            with LOCK:
                a = STATE["access"].get(token)
            if not a or a["until"] < time.time():
                self.reply(401, exception(21301, "Brak autoryzacji", ["Token dostępowy wygasł"]))
                return None
            if server.fault("expire-access"):
                with LOCK:
                    STATE["access"].pop(token, None)
                self.reply(401, exception(21301, "Brak autoryzacji", ["Token dostępowy wygasł"]))
                return None
            return a

        def route(self, p, body):
            if p == "/security/public-key-certificates" and self.command == "GET":
                return self.reply(200, [cert_entry(server.old_cert, ["KsefTokenEncryption"]),
                                        cert_entry(server.token_cert, ["KsefTokenEncryption"]),
                                        cert_entry(server.sym_cert, ["SymmetricKeyEncryption"])])
            if p == "/auth/challenge" and self.command == "POST":
                if server.fault("timeout"):
                    time.sleep(server.args.slow)
                if server.fault("5xx"):
                    return self.reply(503, exception(500, "Usługa niedostępna"))
                if server.fault("429"):
                    return self.reply(429, {"status": {"code": 429, "description": "Too Many Requests",
                                                       "details": ["Przekroczono limit"]}},
                                      headers=[("Retry-After", "1")])
                if server.fault("429-long"):
                    return self.reply(429, {"status": {"code": 429, "description": "Too Many Requests",
                                                       "details": ["Przekroczono limit"]}},
                                      headers=[("Retry-After", "3600")])
                t = now_utc()
                ms = int(t.timestamp() * 1000)
                c = "%s-CR-%s" % (t.strftime("%Y%m%d"), secrets.token_hex(13).upper())
                life = 0 if server.fault("challenge-expired") else 600
                with LOCK:
                    STATE["challenges"][c] = {"ms": ms, "until": time.time() + life}
                return self.reply(200, {"challenge": c, "timestamp": iso(t), "timestampMs": ms,
                                        "clientIp": "127.0.0.1"})
            if p == "/auth/ksef-token" and self.command == "POST":
                req = json.loads(body)
                with LOCK:
                    ch = STATE["challenges"].pop(req.get("challenge"), None)
                if not ch or ch["until"] < time.time():
                    return self.reply(400, exception(21401, "Challenge wygasł lub jest nieznany"))
                try:
                    plain = server.token_key.decrypt(base64.b64decode(req["encryptedToken"]), oaep()).decode()
                except Exception:
                    return self.reply(400, exception(21405, "Nie można odszyfrować tokena"))
                token, _, ts = plain.rpartition("|")
                if ts != str(ch["ms"]):
                    return self.reply(400, exception(21405, "Znacznik czasu nie zgadza się z challenge"))
                nip = req.get("contextIdentifier", {}).get("value", "")
                if server.fault("expired-token") or token != server.args.token:
                    code, desc = 450, "Uwierzytelnianie zakończone niepowodzeniem z powodu błędnego tokenu"
                elif nip != server.args.nip:
                    code, desc = 415, "Uwierzytelnianie zakończone niepowodzeniem"
                else:
                    code, desc = 200, "Uwierzytelnianie zakończone sukcesem"
                ref = reference()
                auth = secrets.token_urlsafe(24)
                with LOCK:
                    STATE["auth"][auth] = {"ref": ref, "code": code, "desc": desc, "polls": 0,
                                           "nip": nip, "redeemed": False}
                return self.reply(202, {"referenceNumber": ref, "authenticationToken": {
                    "token": auth, "validUntil": iso(now_utc() + datetime.timedelta(minutes=15))}})
            m = re.fullmatch(r"/auth/([A-Z0-9-]+)", p)
            if m and self.command == "GET":
                with LOCK:
                    a = STATE["auth"].get(self.bearer())
                    if a:
                        a["polls"] += 1
                if not a or a["ref"] != m.group(1):
                    return self.reply(401, exception(21301, "Brak autoryzacji"))
                code, desc = (100, "Uwierzytelnianie w toku") if a["polls"] == 1 else (a["code"], a["desc"])
                return self.reply(200, {"startDate": iso(now_utc()), "authenticationMethod": "Token",
                                        "status": {"code": code, "description": desc}})
            if p == "/auth/token/redeem" and self.command == "POST":
                with LOCK:
                    a = STATE["auth"].get(self.bearer())
                    if not a or a["redeemed"] or a["code"] != 200:
                        return self.reply(400, exception(21301, "Tokeny już pobrano lub uwierzytelnianie nie powiodło się"))
                    a["redeemed"] = True
                    access, refresh = secrets.token_urlsafe(24), secrets.token_urlsafe(24)
                    STATE["access"][access] = {"nip": a["nip"], "until": time.time() + 900}
                    STATE["refresh"][refresh] = {"nip": a["nip"]}
                return self.reply(200, {"accessToken": {"token": access, "validUntil": iso(now_utc())},
                                        "refreshToken": {"token": refresh, "validUntil": iso(now_utc())}})
            if p == "/auth/token/refresh" and self.command == "POST":
                with LOCK:
                    r = STATE["refresh"].get(self.bearer())
                    if not r:
                        return self.reply(401, exception(21301, "Brak autoryzacji"))
                    access = secrets.token_urlsafe(24)
                    STATE["access"][access] = {"nip": r["nip"], "until": time.time() + 900}
                return self.reply(200, {"accessToken": {"token": access, "validUntil": iso(now_utc())}})
            if p == "/sessions/online" and self.command == "POST":
                a = self.access_session()
                if not a:
                    return
                req = json.loads(body)
                if req.get("formCode") != {"systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"}:
                    return self.reply(400, exception(21405, "Nieobsługiwany formularz"))
                enc = req["encryption"]
                key = server.sym_key.decrypt(base64.b64decode(enc["encryptedSymmetricKey"]), oaep())
                iv = base64.b64decode(enc["initializationVector"])
                if len(key) != 32 or len(iv) != 16:
                    return self.reply(400, exception(21405, "Zły klucz sesji"))
                ref = reference()
                with LOCK:
                    STATE["sessions"][ref] = {"key": key, "iv": iv, "nip": a["nip"], "invoices": {},
                                              "closed": False}
                return self.reply(201, {"referenceNumber": ref,
                                        "validUntil": iso(now_utc() + datetime.timedelta(hours=12))})
            m = re.fullmatch(r"/sessions/online/([A-Z0-9-]+)/(invoices|close)", p)
            if m and self.command == "POST":
                if not self.access_session():
                    return
                with LOCK:
                    s = STATE["sessions"].get(m.group(1))
                if not s:
                    return self.reply(400, exception(21405, "Nieznana sesja"))
                if m.group(2) == "close":
                    s["closed"] = True
                    return self.reply(204)
                req = json.loads(body)
                enc = base64.b64decode(req["encryptedInvoiceContent"])
                def b64sha(d):
                    return base64.b64encode(hashlib.sha256(d).digest()).decode()
                if len(enc) != req["encryptedInvoiceSize"] or b64sha(enc) != req["encryptedInvoiceHash"]:
                    return self.reply(400, exception(21405, "Skrót lub rozmiar zaszyfrowanego pliku się nie zgadza"))
                dec = Cipher(algorithms.AES(s["key"]), modes.CBC(s["iv"])).decryptor()
                padded = dec.update(enc) + dec.finalize()
                unpad = padding.PKCS7(128).unpadder()
                xml = unpad.update(padded) + unpad.finalize()
                if len(xml) != req["invoiceSize"] or b64sha(xml) != req["invoiceHash"]:
                    return self.reply(400, exception(21405, "Skrót lub rozmiar pliku faktury się nie zgadza"))
                code, desc, details, fields = check_invoice(server, s, xml)
                ref = reference()
                inv = {"referenceNumber": ref, "hash": req["invoiceHash"], "code": code, "desc": desc,
                       "details": details, "fields": fields, "polls": 0, "received": iso(now_utc()),
                       "ksefNumber": None, "ordinal": len(s["invoices"]) + 1}
                if code == 200:
                    inv["ksefNumber"] = ksef_number(fields["seller"])
                    with LOCK:
                        STATE["accepted"][(fields["seller"], fields["kind"], fields["number"])] = inv["ksefNumber"]
                with LOCK:
                    s["invoices"][ref] = inv
                if server.fault("cut-after-accept"):
                    time.sleep(server.args.slow)
                    self.close_connection = True
                    return
                return self.reply(202, {"referenceNumber": ref})
            m = re.fullmatch(r"/sessions/([A-Z0-9-]+)/invoices(?:/([A-Z0-9-]+)(/upo)?)?", p)
            if m and self.command == "GET":
                if not self.access_session():
                    return
                with LOCK:
                    s = STATE["sessions"].get(m.group(1))
                if not s:
                    return self.reply(404, exception(21405, "Nieznana sesja"))
                if not m.group(2):
                    return self.reply(200, {"totalCount": len(s["invoices"]),
                                            "invoices": [self.status_of(i, False) for i in s["invoices"].values()]})
                inv = s["invoices"].get(m.group(2))
                if not inv:
                    return self.reply(404, exception(21405, "Nieznana faktura"))
                if m.group(3):
                    if inv["code"] != 200:
                        return self.reply(400, exception(21405, "Brak UPO"))
                    return self.reply(200, upo(m.group(1), s, inv), "application/xml")
                inv["polls"] += 1
                return self.reply(200, self.status_of(inv, inv["polls"] == 1))
            if p == "/invoices/query/metadata" and self.command == "POST":
                return self.metadata(body)
            m = re.fullmatch(r"/invoices/ksef/([0-9A-F-]+)", p)
            if m and self.command == "GET":
                if not self.access_session():
                    return
                if server.fault("429-download"):
                    return self.reply(429, exception(429, "Too Many Requests"), headers=[("Retry-After", "1")])
                if server.countdown("download-fail-after"):
                    return self.reply(503, exception(500, "Usługa niedostępna"))
                for name, inv in purchases(server):
                    if inv["ksefNumber"] == m.group(1):
                        return self.reply(200, purchase_xml(server, name), "application/xml")
                return self.reply(404, exception(21405, "Nie znaleziono faktury"))
            return self.reply(404, exception(404, "Nie znaleziono"))

        def metadata(self, body):
            a = self.access_session()
            if not a:
                return
            if server.fault("429-metadata"):
                return self.reply(429, exception(429, "Too Many Requests"), headers=[("Retry-After", "1")])
            query = dict(kv.split("=", 1) for kv in self.path.partition("?")[2].split("&") if "=" in kv)
            req = json.loads(body)
            rng = req.get("dateRange", {})
            if req.get("subjectType") != "Subject2" or rng.get("dateType") != "PermanentStorage":
                return self.reply(400, exception(21405, "Stand-in zna tylko Subject2 i PermanentStorage"))
            try:
                start = parse_time(rng["from"])
                end = parse_time(rng["to"]) if rng.get("to") else now_utc()
            except (KeyError, ValueError):
                return self.reply(400, exception(21405, "Błędny zakres dat"))
            # Three months at most, as KSeF counts them.
            limit = start.replace(month=(start.month + 2) % 12 + 1,
                                  year=start.year + (start.month + 2) // 12, day=min(start.day, 28))
            if end < start or end > limit + datetime.timedelta(days=3):
                return self.reply(400, exception(21405, "Zakres dat przekracza 3 miesiące"))
            size = int(query.get("pageSize", "10"))
            offset = int(query.get("pageOffset", "0"))
            if size < 10 or size > 250 or offset < 0:
                return self.reply(400, exception(21405, "Zły rozmiar strony"))
            if server.args.page_cap:
                size = min(size, server.args.page_cap)
            # Whatever is in the folder is stored by now: the mark covers it.
            stored = purchases(server)
            hwm = max([now_utc()] + [p["stored"] for _, p in stored])
            if rng.get("restrictToPermanentStorageHwmDate"):
                end = min(end, hwm)
            rows = [(n, p) for n, p in stored if start <= p["stored"] <= end]
            page = rows[offset * size:(offset + 1) * size]
            out = []
            for name, p in page:
                f = p["fields"]
                try:
                    gross = float(f["gross"])
                except ValueError:
                    gross = 0.0
                out.append({"ksefNumber": p["ksefNumber"], "invoiceNumber": f["number"],
                            "issueDate": f["issued"], "invoicingDate": iso(p["stored"]),
                            "acquisitionDate": iso(p["stored"]), "permanentStorageDate": iso(p["stored"]),
                            "seller": {"nip": f["seller"], "name": "Sprzedawca %s" % f["seller"]},
                            "buyer": {"identifier": {"type": "Nip", "value": f["buyer"]}},
                            "netAmount": gross, "grossAmount": gross, "vatAmount": 0.0,
                            "currency": f["currency"], "invoicingMode": "Online",
                            "invoiceType": f["kind"].capitalize(), "formCode": {
                                "systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"},
                            "isSelfInvoicing": False, "hasAttachment": False,
                            "invoiceHash": base64.b64encode(hashlib.sha256(name.encode()).digest()).decode()})
            return self.reply(200, {"hasMore": (offset + 1) * size < len(rows), "isTruncated": False,
                                    "permanentStorageHwmDate": iso(hwm), "invoices": out})

        def status_of(self, inv, first):
            st = {"ordinalNumber": inv["ordinal"], "referenceNumber": inv["referenceNumber"],
                  "invoiceHash": inv["hash"], "invoicingDate": inv["received"],
                  "invoiceNumber": inv["fields"].get("number")}
            # The first look finds it still being processed, as KSeF does.
            if first:
                st["status"] = {"code": 150, "description": "Trwa przetwarzanie"}
                return st
            st["status"] = {"code": inv["code"], "description": inv["desc"], "details": inv["details"]}
            if inv["ksefNumber"]:
                st["ksefNumber"] = inv["ksefNumber"]
                st["acquisitionDate"] = inv["received"]
            return st

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--log")
    ap.add_argument("--faults")
    ap.add_argument("--token", required=True)
    ap.add_argument("--nip", required=True)
    ap.add_argument("--schema-dir", required=True)
    ap.add_argument("--slow", type=float, default=4.0)
    ap.add_argument("--lifetime", type=float, default=300)
    ap.add_argument("--purchases")
    ap.add_argument("--page-cap", type=int, default=0)
    args = ap.parse_args()
    server = Server(args)
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(server))
    httpd.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    print("PORT %d" % httpd.server_address[1], flush=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    deadline = time.time() + args.lifetime

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()
    while time.time() < deadline:
        time.sleep(0.5)


if __name__ == "__main__":
    main()

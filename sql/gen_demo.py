#!/usr/bin/env python3
"""Writes sql/demo.sql: demo data for a fresh Tavola database.

    python3 sql/gen_demo.py > sql/demo.sql

The output is deterministic. NIP and EAN check digits are computed here, the
items copy name, unit, VAT rate and price from their stock rows, and each
year's limit is the sum of its months, so edit the lists below and regenerate
rather than editing demo.sql by hand.

Every date in the output is relative to the day the file is loaded: documents
and costs lie between 1 January of last year and today, with the last few in
the current month, so the remaining monthly limit always has something to show.
"""

import random
from decimal import Decimal

rng = random.Random(20250412)


def sql_str(s):
    if s is None:
        return "NULL"
    return "'" + s.replace("'", "''") + "'"


def nip(prefix3):
    """A NIP starting with a tax office code; the check digit is never 10."""
    weights = (6, 5, 7, 2, 3, 4, 5, 6, 7)
    while True:
        body = prefix3 + "".join(str(rng.randrange(10)) for _ in range(6))
        check = sum(int(d) * w for d, w in zip(body, weights)) % 11
        if check != 10:
            return body + str(check)


def ean13(body12):
    s = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(body12))
    return body12 + str((10 - s % 10) % 10)


# ---------------------------------------------------------------- contractors
# (name, street, postal code, town, tax office code or None, phone, e-mail,
#  contact person, www, short name, notes)
CONTRACTORS = [
    ("Wspólnota Mieszkaniowa Osiedle Pod Lipami", "ul. Lipowa 14", "30-698", "Kraków", "679",
     "12 654 21 90", "zarzad@podlipami.com.pl", "Halina Sobczyk", None, "WM Pod Lipami",
     "Pielęgnacja zieleni osiedlowej od kwietnia do października.\nFaktury do 5. dnia miesiąca."),
    ("Hotel Zacisze Sp. z o.o.", "ul. Słoneczna 3", "32-020", "Wieliczka", "683",
     "12 278 44 10", "recepcja@hotelzacisze.com.pl", "Paweł Górecki", "www.hotelzacisze.com.pl",
     "Hotel Zacisze", "Stały klient, rabat 5% na rośliny."),
    ("Przedszkole Niepubliczne Jaś i Małgosia", "ul. Szkolna 7", "32-005", "Niepołomice", "683",
     "12 281 30 55", "sekretariat@jasimalgosia.edu.pl", "Beata Kurek", None, "Przedszkole Jaś",
     None),
    ("Restauracja Pod Dębem Tomasz Wróbel", "Rynek 22", "32-700", "Bochnia", "868",
     "604 118 372", "poddebem@poczta.com.pl", "Tomasz Wróbel", None, "Pod Dębem", None),
    ("Centrum Kultury Dworek", "ul. Parkowa 1", "32-050", "Skawina", "944",
     "12 276 11 02", "biuro@ckdworek.com.pl", "Agnieszka Lis", "www.ckdworek.com.pl",
     "CK Dworek", "Zamówienia tylko z numerem zlecenia."),
    ("Biuro Projektowe Arkada s.c.", "ul. Długa 45/3", "31-147", "Kraków", "676",
     "12 633 90 17", "arkada@arkada-projekty.com.pl", "Michał Zieliński", "www.arkada-projekty.com.pl",
     "Arkada", None),
    ("Pensjonat Widokówka Anna Mazur", "ul. Widokowa 9", "34-500", "Zakopane", "736",
     "18 201 45 66", "widokowka@poczta.com.pl", "Anna Mazur", None, "Widokówka", None),
    ("Nowe Ogrody Sp. z o.o.", "ul. Wielicka 250", "30-663", "Kraków", "679",
     "12 345 70 00", "inwestycje@noweogrody.com.pl", "Krzysztof Dudek", "www.noweogrody.com.pl",
     "Nowe Ogrody", "Zieleń przy nowych budynkach, rozliczenie etapami."),
    ("Kwiaciarnia Stokrotka Ewa Kaczmarczyk", "ul. Kościuszki 18", "32-400", "Myślenice", "681",
     "501 923 447", "stokrotka.myslenice@poczta.com.pl", "Ewa Kaczmarczyk", None, "Stokrotka", None),
    ("Auto-Serwis Marek Zając", "ul. Krakowska 101", "34-100", "Wadowice", "551",
     "33 823 19 08", "serwis@autozajac.com.pl", "Marek Zając", None, "Auto Zając", None),
    ("Katarzyna Wiśniewska", "ul. Różana 5", "32-080", "Zabierzów", None,
     "698 302 115", "k.wisniewska@poczta.com.pl", None, None, "Wiśniewska K.",
     "Klientka prywatna, ogród przydomowy."),
    ("Hurtownia Ogrodnicza Agrokwiat Sp. z o.o.", "ul. Przemysłowa 8", "33-100", "Tarnów", "873",
     "14 627 50 30", "zamowienia@agrokwiat.com.pl", "Robert Kos", "www.agrokwiat.com.pl",
     "Agrokwiat", "Dostawca nawozów, podłoży i narzędzi. Dostawy we wtorki i piątki."),
    ("Szkółka Roślin Ozdobnych Józef Nowak", "Łososina Dolna 211", "33-314", "Łososina Dolna", "734",
     "605 441 208", "szkolka.nowak@poczta.com.pl", "Józef Nowak", None, "Szkółka Nowak",
     "Tuje, róże, krzewy liściaste."),
    ("Wydawnictwo Zielone Pióro Sp. z o.o.", "ul. Księgarska 4", "02-786", "Warszawa", "951",
     "22 648 12 12", "handel@zielonepioro.com.pl", "Joanna Kamińska", "www.zielonepioro.com.pl",
     "Zielone Pióro", None),
    ("Biuro Rachunkowe Saldo Małgorzata Pawlak", "ul. Limanowskiego 9", "30-533", "Kraków", "676",
     "12 656 03 41", "biuro@saldo-krakow.com.pl", "Małgorzata Pawlak", None, "BR Saldo", None),
    ("Ogrodnik-Technik Sp. j.", "ul. Fabryczna 12", "35-210", "Rzeszów", "813",
     "17 852 66 90", "serwis@ogrodnik-technik.com.pl", "Łukasz Baran", "www.ogrodnik-technik.com.pl",
     "Ogrodnik-Technik", "Serwis kosiarek i dmuchaw."),
]
PRIVATE = 11          # contractor without NIP
BUYERS = list(range(1, 11))
SUPPLIERS = {"agro": 12, "szkolka": 13, "wyd": 14, "biuro": 15, "tech": 16}

# ---------------------------------------------------------------------- stock
# Units (codes of schema.sql): 1 kg, 2 l, 3 m, 4 m2, 5 godz., 20 szt., 21 kpl., 22 usł.
# (name, kind, unit, quantity, net price, VAT, EAN body or None)
STOCK = [
    ("Tuja Szmaragd 80-100 cm", "t", 20, 46, "34.00", 8, "590112340001"),
    ("Mieszanka traw gazonowych", "t", 1, 120, "28.50", 8, "590112340002"),
    ("Nawóz wieloskładnikowy NPK 10 kg", "t", 20, 35, "59.00", 8, "590112340003"),
    ("Ziemia uniwersalna 50 l", "t", 20, 80, "16.50", 8, "590112340004"),
    ("Kora sosnowa 80 l", "t", 20, 64, "22.00", 8, "590112340005"),
    ("Róża wielkokwiatowa w doniczce", "t", 20, 40, "19.90", 8, None),
    ("Cebulki tulipanów, 10 szt.", "t", 21, 90, "14.90", 8, None),
    ("Substrat torfowy kwaśny 80 l", "t", 20, 25, "32.00", 8, "590112340008"),
    ("Sekator nożycowy", "t", 20, 18, "79.00", 23, "590456780011"),
    ("Wąż ogrodowy 1/2\"", "t", 3, 250, "3.20", 23, None),
    ("Konewka 10 l", "t", 20, 22, "24.90", 23, "590456780013"),
    ("Grabie metalowe", "t", 20, 15, "39.00", 23, "590456780014"),
    ("Agrowłóknina czarna 50 g/m2", "t", 4, 600, "1.90", 23, None),
    ("Doniczka ceramiczna 30 cm", "t", 20, 30, "45.00", 23, "590456780016"),
    ("Rękawice ogrodowe", "t", 21, 60, "12.50", 23, None),
    ("Zestaw do nawadniania kropelkowego", "t", 21, 8, "189.00", 23, "590456780018"),
    ("Poradnik: Ogród przez cały rok", "t", 20, 12, "49.90", 5, "978830000001"),
    ("Kalendarz ogrodnika", "t", 20, 20, "29.90", 5, "978830000002"),
    ("Projekt ogrodu przydomowego", "u", 22, 0, "1200.00", 23, None),
    ("Pielęgnacja ogrodu", "u", 5, 0, "65.00", 8, None),
    ("Cięcie żywopłotu", "u", 3, 0, "6.50", 8, None),
    ("Zakładanie trawnika z siewu", "u", 4, 0, "12.00", 8, None),
    ("Koszenie trawnika", "u", 4, 0, "0.35", 8, None),
    ("Dowóz materiałów", "u", 22, 0, "80.00", 23, None),
    ("Konsultacja ogrodnicza", "u", 5, 0, "150.00", 23, None),
]


def quantity_for(unit, kind):
    if unit == 1:
        return Decimal(rng.choice([2, 5, 10, 12.5, 25])).quantize(Decimal("0.0001"))
    if unit == 3:
        return Decimal(rng.choice([10, 15, 25, 40, 60]))
    if unit == 4:
        return Decimal(rng.choice([80, 120, 250, 400, 650]))
    if unit == 5:
        return Decimal(rng.choice([2, 3, 4, 6, 8, 12]))
    if unit == 22:
        return Decimal(1)
    return Decimal(rng.choice([1, 1, 2, 3, 4, 5, 6, 10]))


# ------------------------------------------------------------------ documents
N_OLD = 35                       # spread over last year and this year before this month
CURRENT_DAYS = [9, 6, 3, 1, 0]   # days before today, clamped to this month

GOODS = [i for i, s in enumerate(STOCK, 1) if s[1] == "t"]
SERVICES = [i for i, s in enumerate(STOCK, 1) if s[1] == "u"]


def pick_document(no):
    kind = rng.choices(["f", "r", "p"], weights=[5, 2, 3])[0]
    if kind == "p":
        buyer = PRIVATE if rng.random() < 0.6 else rng.choice(BUYERS)
        form = rng.choice([1, 3])
    elif kind == "r":
        buyer = rng.choice(BUYERS + [PRIVATE])
        form = rng.choice([1, 2])
    else:
        buyer = rng.choice(BUYERS)
        form = rng.choice([2, 2, 2, 1, 3])
    days = rng.choice([7, 14]) if form == 2 else 0
    n_items = rng.choice([1, 1, 2, 2, 3, 3, 4, 5, 6]) if kind != "p" else rng.choice([1, 2, 3])
    pool = GOODS if kind == "p" else GOODS + SERVICES
    items = []
    for sid in rng.sample(pool, n_items):
        name, k, unit, _, price, vat, _ = STOCK[sid - 1]
        items.append((sid, name, quantity_for(unit, k), unit, vat, Decimal(price)))
    return kind, buyer, form, days, items


def old_date(frac):
    # @dni days lie before this month; FLOOR(@dni * frac) < @dni keeps it there.
    return f"@od + INTERVAL FLOOR(@dni * {frac:.3f}) DAY"


def current_date(days):
    return f"CURDATE() - INTERVAL LEAST({days}, DAYOFMONTH(CURDATE()) - 1) DAY"


def main():
    out = []
    w = out.append
    w("SET NAMES utf8mb4;")
    w("")
    w("-- Tavola demo data: a small garden shop and garden service near Kraków.")
    w("-- Load after schema.sql into the same, otherwise empty database:")
    w("--   mariadb --no-defaults [connection options] DBNAME < sql/demo.sql")
    w("-- Generated by sql/gen_demo.py; regenerate instead of editing by hand.")
    w("--")
    w("-- All dates follow the day of loading: documents and costs lie between")
    w("-- 1 January of last year and today, the newest ones in the current month.")
    w("-- Explicit ids make a second load into a filled database fail at once;")
    w("-- the transaction then leaves nothing behind.")
    w("")
    w("START TRANSACTION;")
    w("")
    w("SET @od = MAKEDATE(YEAR(CURDATE()) - 1, 1);                       -- 1 January last year")
    w("SET @mies = CURDATE() - INTERVAL (DAYOFMONTH(CURDATE()) - 1) DAY;  -- first day of this month")
    w("SET @dni = DATEDIFF(@mies, @od);                                   -- days before this month")
    w("")

    # contractors
    nips = set()
    rows = []
    for i, c in enumerate(CONTRACTORS, 1):
        name, street, code, town, office, phone, mail, person, www, short, notes = c
        n = ""
        if office:
            n = nip(office)
            while n in nips:
                n = nip(office)
            nips.add(n)
        rows.append("  (" + ", ".join([str(i), sql_str(name), sql_str(street), sql_str(code),
                                       sql_str(town), sql_str(n), sql_str(phone), sql_str(mail),
                                       sql_str(person), sql_str(www), sql_str(short),
                                       sql_str(notes)]) + ")")
    w("INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP, kontakt, `e-mail`, osoba, www, skrot, uwagi) VALUES")
    w(",\n".join(rows) + ";")
    w("")

    # stock
    rows = []
    for i, (name, kind, unit, qty, price, vat, ean) in enumerate(STOCK, 1):
        rows.append(f"  ({i}, {sql_str(name)}, {sql_str(ean13(ean) if ean else '')}, '{kind}', {unit}, "
                    f"{Decimal(qty):.4f}, {price}, {vat})")
    w("INSERT INTO tav_magazyn (id, nazwa, ean, wyroznik, jm, ilosc, cena, vat) VALUES")
    w(",\n".join(rows) + ";")
    w("")

    # documents: nr_dok follows the issue date because the dates grow with the id
    fracs = sorted(rng.uniform(0.01, 0.995) for _ in range(N_OLD))
    dates = [old_date(f) for f in fracs] + [current_date(d) for d in CURRENT_DAYS]
    docs = [pick_document(n) for n in range(1, len(dates) + 1)]
    # The current month shows a remaining limit; keep its sales well below it.
    current_total = sum(q * p for d in docs[N_OLD:] for (_, _, q, _, _, p) in d[4])
    rows = []
    for i, (date, (kind, buyer, form, days, _)) in enumerate(zip(dates, docs), 1):
        rows.append(f"  ({i}, {i}, '{kind}', {date}, {date}, {days}, {form}, {buyer})")
    w("-- termin_pl and the earlier sale dates are set right after this insert.")
    w("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, forma_pl, nr_kontrahenta) VALUES")
    w(",\n".join(rows) + ";")
    w("")
    w("UPDATE tav_sprzedaz SET termin_pl = data + INTERVAL termin_pl_liczba DAY;")
    earlier = sorted(rng.sample(range(2, N_OLD + 1), 12))
    w("-- Some sales took place the day before the document was issued.")
    w("UPDATE tav_sprzedaz SET data_sprzedazy = data - INTERVAL 1 DAY")
    w("  WHERE id IN (" + ", ".join(map(str, earlier)) + ");")
    w("")

    rows = []
    for i, d in enumerate(docs, 1):
        for sid, name, qty, unit, vat, price in d[4]:
            rows.append(f"  ({i}, {sid}, {sql_str(name)}, {qty:.4f}, {unit}, {vat}, {price:.2f})")
    w("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) VALUES")
    w(",\n".join(rows) + ";")
    w("")

    # costs
    S = SUPPLIERS
    costs = [
        (S["agro"], "FV/{n}/{y}", "Nawozy i podłoża", "1840.00", "Zapas na sezon wiosenny."),
        (S["szkolka"], "{n}/{y}", "Sadzonki tui Szmaragd 60 szt.", "1500.00", None),
        (S["biuro"], "FV/{n}/{y}", "Usługa księgowa", "350.00", None),
        (S["wyd"], "FV/{n}/{y}/WZP", "Poradniki i kalendarze do sprzedaży", "612.40", None),
        (S["tech"], "FS {n}/{y}", "Przegląd kosiarki spalinowej", "280.00",
         "Wymiana noża i oleju, ostrzenie."),
        (S["agro"], "FV/{n}/{y}", "Narzędzia ogrodowe", "967.50", None),
        (S["biuro"], "FV/{n}/{y}", "Usługa księgowa", "350.00", None),
        (S["szkolka"], "{n}/{y}", "Róże wielkokwiatowe 40 szt.", "520.00", None),
        (S["agro"], "FV/{n}/{y}", "Agrowłóknina i kora sosnowa", "1135.00", None),
        (S["tech"], "FS {n}/{y}", "Dmuchawa do liści", "899.00", "Zakup środka trwałego."),
        (S["biuro"], "FV/{n}/{y}", "Usługa księgowa", "350.00", None),
        (S["agro"], "FV/{n}/{y}", "Cebulki tulipanów", "610.00", "Na sprzedaż w sklepie."),
        (S["wyd"], "FV/{n}/{y}/WZP", "Kalendarze ogrodnika", "398.00", None),
        (S["agro"], "FV/{n}/{y}", "Ziemia uniwersalna i substrat torfowy", "1420.00", None),
        (S["biuro"], "FV/{n}/{y}", "Usługa księgowa", "380.00", "Nowa stawka miesięczna."),
        (S["tech"], "FS {n}/{y}", "Części do podkaszarki", "164.90", None),
        (S["szkolka"], "{n}/{y}", "Krzewy liściaste na zamówienie", "2240.00",
         "Na zlecenie firmy Nowe Ogrody, etap II."),
        (S["agro"], "FV/{n}/{y}", "Węże i zestawy nawadniające", "1288.00", None),
        (S["biuro"], "FV/{n}/{y}", "Usługa księgowa", "380.00", None),
        (S["agro"], "FV/{n}/{y}", "Rękawice i doniczki ceramiczne", "745.60", None),
    ]
    cfracs = sorted(rng.uniform(0.01, 0.995) for _ in range(len(costs) - 2))
    cdates = [old_date(f) for f in cfracs] + [current_date(d) for d in (8, 2)]
    rows = []
    for i, ((sup, fmt, what, amount, note), date) in enumerate(zip(costs, cdates), 1):
        # the supplier's numbering carries the year of the purchase
        head, tail = fmt.format(n=rng.randrange(12, 980), y="\0").split("\0")
        number = f"CONCAT({sql_str(head)}, YEAR({date})" + (f", {sql_str(tail)})" if tail else ")")
        rows.append(f"  ({i}, {date}, {number}, {sql_str(what)}, {amount}, {sup}, {sql_str(note)})")
    w("INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis) VALUES")
    w(",\n".join(rows) + ";")
    w("")

    # limits: the garden season sells most from spring to early autumn
    base = [7000, 7000, 9000, 12000, 14000, 13000, 12000, 10000, 10000, 9000, 7000, 7000]
    assert current_total < min(base) * Decimal("0.75"), current_total
    w("INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, `10`, `11`, `12`, limit_rok) VALUES")
    rows = []
    for year, factor in (("YEAR(CURDATE()) - 1", Decimal("1.00")), ("YEAR(CURDATE())", Decimal("1.05"))):
        months = [(Decimal(b) * factor).quantize(Decimal("0.01")) for b in base]
        rows.append(f"  ({year}, " + ", ".join(f"{m:.2f}" for m in months) + f", {sum(months):.2f})")
    w(",\n".join(rows) + ";")
    w("")
    w("INSERT INTO tav_vat (rok, pr_a, pr_b, pr_c, pr_d, pr_e, pr_f, pr_g) VALUES")
    w("  (YEAR(CURDATE()) - 1, 23.00, 8.00, 5.00, 0.00, NULL, NULL, NULL),")
    w("  (YEAR(CURDATE()), 23.00, 8.00, 5.00, 0.00, NULL, NULL, NULL);")
    w("")
    w("COMMIT;")
    print("\n".join(out))


if __name__ == "__main__":
    main()

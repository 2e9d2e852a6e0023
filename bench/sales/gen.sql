-- 100 000 documents with 500 000 items, spread over this year and last, for
-- measuring the sales tab. Needs the sequence engine (seq_1_to_N tables).
SET NAMES utf8mb4;
INSERT INTO tav_kontrahenci (nazwa, adres, kod, miasto, NIP, skrot)
SELECT CONCAT('Kontrahent ', seq), CONCAT('ul. Długa ', seq), '30-001', 'Kraków',
       LPAD(seq, 10, '0'), CONCAT('K', seq)
FROM seq_1_to_2000;
INSERT INTO tav_magazyn (nazwa, ean, wyroznik, jm, ilosc, cena, vat)
SELECT CONCAT('Towar ', seq), '', IF(seq % 5 = 0, 'u', 't'), 20, 1000, 1 + seq % 97, 23
FROM seq_1_to_500;
INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, termin_pl,
                          forma_pl, nr_kontrahenta)
SELECT seq, ELT(1 + seq % 3, 'f', 'r', 'p'),
       DATE_SUB(CURDATE(), INTERVAL (100000 - seq) * 600 DIV 100000 DAY),
       DATE_SUB(CURDATE(), INTERVAL (100000 - seq) * 600 DIV 100000 DAY),
       7, DATE_ADD(CURDATE(), INTERVAL 7 DAY), 1 + seq % 3, 1 + seq % 2000
FROM seq_1_to_100000;
INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena)
SELECT d.seq, 1 + (d.seq * 7 + i.seq) % 500, CONCAT('Towar ', 1 + (d.seq * 7 + i.seq) % 500),
       1 + i.seq, 20, 23, 1 + (d.seq + i.seq) % 97
FROM seq_1_to_100000 d JOIN seq_1_to_5 i;
INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, `10`, `11`, `12`, limit_rok)
SELECT YEAR(CURDATE()) - seq, 500000, 500000, 500000, 500000, 500000, 500000,
       500000, 500000, 500000, 500000, 500000, 500000, 6000000
FROM seq_0_to_1;
ANALYZE TABLE tav_sprzedaz, tav_sprzedaz_poz, tav_kontrahenci;

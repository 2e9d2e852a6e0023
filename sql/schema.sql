SET NAMES utf8mb4;

-- Tavola: the tables of a fresh register database, with the fixed payment
-- forms and a starting set of units of measure.
--
-- Load into an empty database:
--   mariadb --no-defaults [connection options] DBNAME < sql/schema.sql
--
-- The program declares no relations between tables and lets the user delete
-- units, payment forms and stock rows that others still name, so there are no
-- foreign keys here. Indexes serve the program's lookups and joins only.
-- Money is DECIMAL(15,2) and quantities DECIMAL(15,4): a dump writes numbers
-- with 15 significant digits, so wider columns would not survive a round trip.

-- Sales documents (Faktura "f", Rachunek "r", Paragon "p"). nr_dok runs over
-- all kinds and years; the displayed number adds the issue year and the kind.
CREATE TABLE tav_sprzedaz (
  id               INT NOT NULL AUTO_INCREMENT,
  nr_dok           INT NULL,
  rodz_dok         CHAR(1) NULL,
  data             DATE NOT NULL,
  data_sprzedazy   DATE NOT NULL,
  termin_pl_liczba INT NULL,
  termin_pl        DATE NULL,
  forma_pl         INT NULL,
  nr_kontrahenta   INT NULL,
  rezerwa          INT NULL,
  PRIMARY KEY (id),
  KEY idx_sprzedaz_kontrahent (nr_kontrahenta),
  KEY idx_sprzedaz_data (data),
  KEY idx_sprzedaz_data_sprzedazy (data_sprzedazy)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Items of the sales documents. id is the owning document, not a row id; an
-- item is addressed by (id, id_towaru), and one document may hold the same
-- stock row twice, so this pair is deliberately not unique. The plain index on
-- id keeps a document's items in the order they were entered; the second one
-- lets document totals be summed from the index alone.
CREATE TABLE tav_sprzedaz_poz (
  id        INT NULL,
  id_towaru INT NULL,
  nazwa_tow VARCHAR(255) NULL,
  ilosc     DECIMAL(15,4) NULL,
  jm        INT NULL,
  vat       INT NULL,
  cena      DECIMAL(15,2) NULL,
  KEY idx_sprzedaz_poz_dok (id),
  KEY idx_sprzedaz_poz_wartosc (id, ilosc, cena)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Contractors: buyers of sales documents and suppliers of costs. NIP is empty
-- for a private person.
CREATE TABLE tav_kontrahenci (
  id       INT NOT NULL AUTO_INCREMENT,
  nazwa    VARCHAR(255) NULL,
  adres    VARCHAR(255) NULL,
  kod      VARCHAR(6) NULL,
  miasto   VARCHAR(100) NULL,
  NIP      VARCHAR(10) NULL,
  kontakt  VARCHAR(255) NULL,
  `e-mail` VARCHAR(100) NULL,
  osoba    VARCHAR(255) NULL,
  www      VARCHAR(100) NULL,
  skrot    VARCHAR(50) NULL,
  uwagi    TEXT NULL,
  PRIMARY KEY (id),
  -- a new contractor is refused when its NIP is already registered
  KEY idx_kontrahenci_nip (NIP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Stock: goods ("t", the quantity follows sales and may go negative) and
-- services ("u", the quantity never changes).
CREATE TABLE tav_magazyn (
  id       INT NOT NULL AUTO_INCREMENT,
  nazwa    VARCHAR(255) NULL,
  ean      VARCHAR(13) NULL,
  wyroznik CHAR(1) NULL,
  jm       INT NULL,
  ilosc    DECIMAL(15,4) NULL,
  cena     DECIMAL(15,2) NULL,
  vat      INT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Units of measure. The key is the code the user types (at most three digits).
CREATE TABLE tav_jm (
  id          INT NOT NULL,
  nazwa       VARCHAR(5) NULL,
  nazwa_pelna VARCHAR(150) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Purchase costs. id_kontrahenta may name a contractor that no longer exists.
CREATE TABLE tav_koszty (
  id             INT NOT NULL AUTO_INCREMENT,
  data_zakupu    DATE NULL,
  nr_dok         VARCHAR(255) NULL,
  nazwa          VARCHAR(255) NULL,
  cena           DECIMAL(15,2) NULL,
  id_kontrahenta INT NULL,
  opis           TEXT NULL,
  PRIMARY KEY (id),
  KEY idx_koszty_data_zakupu (data_zakupu)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Payment forms. A new document stores the position of the chosen name in the
-- list read by "SELECT * FROM tav_pl_forma", so the symbols must come back as
-- 1, 2, 3 ... from an unordered select. Keeping symbol as the clustered key
-- (and giving the table no other index a full scan could use) makes the server
-- return the rows in symbol order.
CREATE TABLE tav_pl_forma (
  symbol INT NOT NULL,
  nazwa  VARCHAR(100) NULL,
  PRIMARY KEY (symbol)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Monthly sales limits, one row per year. The month columns are named by
-- their two-digit numbers; limit_rok is kept equal to their sum by the program.
-- With rok as the key an unordered select returns the years in ascending
-- order, so the newest year comes last when the next year is proposed.
CREATE TABLE tav_limit (
  rok       INT NOT NULL,
  `01`      DECIMAL(15,2) NULL,
  `02`      DECIMAL(15,2) NULL,
  `03`      DECIMAL(15,2) NULL,
  `04`      DECIMAL(15,2) NULL,
  `05`      DECIMAL(15,2) NULL,
  `06`      DECIMAL(15,2) NULL,
  `07`      DECIMAL(15,2) NULL,
  `08`      DECIMAL(15,2) NULL,
  `09`      DECIMAL(15,2) NULL,
  `10`      DECIMAL(15,2) NULL,
  `11`      DECIMAL(15,2) NULL,
  `12`      DECIMAL(15,2) NULL,
  limit_rok DECIMAL(15,2) NULL,
  PRIMARY KEY (rok)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- VAT rates per year, shown as columns "A" to "G". The rows are edited
-- freely in a grid, so the year carries no key that could refuse a row.
CREATE TABLE tav_vat (
  rok  INT NULL,
  pr_a DECIMAL(5,2) NULL,
  pr_b DECIMAL(5,2) NULL,
  pr_c DECIMAL(5,2) NULL,
  pr_d DECIMAL(5,2) NULL,
  pr_e DECIMAL(5,2) NULL,
  pr_f DECIMAL(5,2) NULL,
  pr_g DECIMAL(5,2) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

INSERT INTO tav_pl_forma (symbol, nazwa) VALUES
  (1, 'Gotówka'),
  (2, 'Przelew'),
  (3, 'Karta'),
  (4, 'Płatności online'),
  (5, 'Płatności mobilne'),
  (6, 'Za pobraniem'),
  (7, 'Przedpłata'),
  (8, 'Kompensata'),
  (9, 'Barter'),
  (10, 'Czek'),
  (11, 'Inny');

-- Code 20 is the unit a new stock item starts with.
INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES
  (1, 'kg', 'kilogram'),
  (2, 'l', 'litr'),
  (3, 'm', 'metr'),
  (4, 'm2', 'metr kwadratowy'),
  (5, 'godz.', 'godzina'),
  (20, 'szt.', 'sztuka'),
  (21, 'kpl.', 'komplet'),
  (22, 'usł.', 'usługa');

SET NAMES utf8mb4;

-- A cost taken from a supplier's invoice in KSeF carries its KSeF number; the
-- unique key is what finally stops the same invoice becoming two costs, even
-- when two workstations accept it at once. Costs typed by hand keep NULL.
ALTER TABLE tav_koszty ADD COLUMN IF NOT EXISTS nr_ksef VARCHAR(40) NULL;
ALTER TABLE tav_koszty ADD UNIQUE KEY IF NOT EXISTS uq_koszty_nr_ksef (nr_ksef);

-- Purchase invoices fetched from KSeF, kept as received. A fetch stores them
-- here first, so what the user has not yet accepted survives a closed window
-- or a failure, and the fetch mark can move on. The XML stays for viewing
-- next to the cost it became. blad: why the invoice cannot become a cost
-- (not FA(2)/FA(3), a buyer other than the firm); NULL when it can.
-- korygowana: the KSeF number of the invoice a correction corrects.
CREATE TABLE IF NOT EXISTS tav_ksef_zakupy (
  nr_ksef          VARCHAR(40) NOT NULL,
  nip_firmy        VARCHAR(10) NOT NULL,
  xml              LONGBLOB NOT NULL,
  nip_sprzedawcy   VARCHAR(20) NULL,
  nazwa_sprzedawcy VARCHAR(512) NULL,
  nr_faktury       VARCHAR(256) NULL,
  data_wystawienia DATE NULL,
  rodzaj           VARCHAR(16) NULL,
  netto            DECIMAL(15,2) NULL,
  brutto           DECIMAL(15,2) NULL,
  waluta           CHAR(3) NULL,
  korygowana       VARCHAR(40) NULL,
  nr_korygowanej   VARCHAR(256) NULL,
  blad             TEXT NULL,
  data_zapisu_ksef DATETIME(3) NULL,
  pobrano          DATETIME NOT NULL,
  PRIMARY KEY (nr_ksef),
  KEY idx_ksef_zakupy_nip (nip_firmy, data_zapisu_ksef)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- How far the purchase invoices of a firm's NIP are fetched: the moment
-- (UTC, KSeF's permanent-storage time) up to which every invoice is stored in
-- tav_ksef_zakupy. The next fetch starts there.
CREATE TABLE IF NOT EXISTS tav_ksef_znacznik (
  nip_firmy  VARCHAR(10) NOT NULL,
  pobrano_do DATETIME(3) NOT NULL,
  zmieniono  DATETIME NOT NULL,
  PRIMARY KEY (nip_firmy)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

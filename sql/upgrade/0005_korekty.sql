SET NAMES utf8mb4;

-- Corrective invoices. A correction is a sales document of its own kind
-- (tav_sprzedaz.rodz_dok 'k', its own running number per year, shown as
-- nr/yyyy/K). Its rows in tav_sprzedaz_poz are signed: each changed line once
-- with its quantity before the correction negated and once as it is after,
-- so every sum over tav_sprzedaz_poz (the list's value, the sales limit, the
-- statements, stock) counts exactly the difference, at the correction's date.
-- How the correction reads (lines before and after, the reason, what it
-- corrects) is kept here.

-- id_korygowanej: the "Faktura" corrected (the first document of a chain);
-- id_poprzedniej: the correction this one starts from, NULL for the first.
-- nabywca: the buyer as the correction states it (JSON, as the issued header);
-- nabywca_przed: the buyer before it, kept when the buyer's data is corrected.
CREATE TABLE IF NOT EXISTS tav_korekta (
  id_dok          INT NOT NULL,
  id_korygowanej  INT NOT NULL,
  id_poprzedniej  INT NULL,
  przyczyna       VARCHAR(1000) NOT NULL,
  nabywca         TEXT NOT NULL,
  nabywca_przed   TEXT NULL,
  PRIMARY KEY (id_dok),
  KEY idx_korekta_korygowana (id_korygowanej)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Every line of the invoice as the correction leaves it, in order (lp):
-- ilosc_przed/cena_przed as before the correction (NULL for an added line),
-- ilosc/cena after it (ilosc 0 for a removed line). The next correction of
-- the chain starts from the lines whose ilosc is not 0.
CREATE TABLE IF NOT EXISTS tav_korekta_poz (
  id_dok       INT NOT NULL,
  lp           INT NOT NULL,
  id_towaru    INT NULL,
  nazwa_tow    VARCHAR(255) NOT NULL,
  jm           VARCHAR(50) NOT NULL DEFAULT '',
  vat          INT NULL,
  ilosc_przed  DECIMAL(15,4) NULL,
  cena_przed   DECIMAL(15,2) NULL,
  ilosc        DECIMAL(15,4) NOT NULL,
  cena         DECIMAL(15,2) NOT NULL,
  PRIMARY KEY (id_dok, lp)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

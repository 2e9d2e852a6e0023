SET NAMES utf8mb4;

-- What went to KSeF, one row per sales document. The bytes sent are kept as
-- they were sent: the verification link on a printout is the SHA-256 of
-- exactly these bytes, so every later copy is made from them, never anew.
-- A row exists from the moment the sending starts, with the session and the
-- hash recorded before the invoice leaves, so an interrupted send can be
-- resolved by asking KSeF instead of sending a second invoice.
-- stan: 'wysylanie' (sent, no answer yet), 'przyjeta' (KSeF number given),
-- 'odrzucona' (KSeF refused it; may be sent again once corrected).
CREATE TABLE IF NOT EXISTS tav_ksef_wysylka (
  id_dok          INT NOT NULL,
  stan            VARCHAR(16) NOT NULL,
  xml             LONGBLOB NOT NULL,
  sha256          CHAR(44) NOT NULL,
  srodowisko      VARCHAR(16) NOT NULL,
  nr_ksef         VARCHAR(35) NULL,
  sesja_ref       VARCHAR(64) NULL,
  faktura_ref     VARCHAR(64) NULL,
  status_kod      INT NULL,
  status_opis     TEXT NULL,
  upo             LONGTEXT NULL,
  wyslano         DATETIME NULL,
  zakonczono      DATETIME NULL,
  PRIMARY KEY (id_dok),
  KEY idx_ksef_wysylka_stan (stan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

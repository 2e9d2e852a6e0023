-- Invoices for every seller and buyer: foreign buyers, local-government units
-- and VAT groups, the proof of a VAT-register check, a document marked paid,
-- and what an issued invoice said when it was issued. Safe to run again.

-- kraj: ISO 3166 code, PL for every contractor the register already knows.
-- nr_vat_ue: the VAT-EU number of a buyer in another member state (without
-- its country prefix); nr_id: the tax id of a buyer outside the EU.
-- jst / gv: 1 when the buyer is a local-government unit / a VAT-group member.
-- wykaz_id / wykaz_data: the request id and moment of the last VAT-register
-- check, kept as the proof the check took place.
ALTER TABLE tav_kontrahenci
  ADD COLUMN IF NOT EXISTS kraj CHAR(2) NOT NULL DEFAULT 'PL',
  ADD COLUMN IF NOT EXISTS nr_vat_ue VARCHAR(20) NULL,
  ADD COLUMN IF NOT EXISTS nr_id VARCHAR(50) NULL,
  ADD COLUMN IF NOT EXISTS jst TINYINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS gv TINYINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS wykaz_id VARCHAR(40) NULL,
  ADD COLUMN IF NOT EXISTS wykaz_data DATETIME NULL;

-- 1 when the user has marked the document paid; a document is otherwise
-- paid on issue only when its payment form means so (cash, card).
ALTER TABLE tav_sprzedaz
  ADD COLUMN IF NOT EXISTS zaplacono TINYINT NOT NULL DEFAULT 0;

-- An issued "Faktura" keeps what it said: naglowek holds the seller, buyer,
-- VAT status and exemption basis as JSON from its first print, export or
-- sending; xml the FA(3) file from its first export or sending, byte for byte.
CREATE TABLE IF NOT EXISTS tav_faktura_wystawiona (
  id_dok    INT NOT NULL,
  naglowek  TEXT NOT NULL,
  utworzono DATETIME NOT NULL,
  xml       LONGBLOB NULL,
  xml_utworzono DATETIME NULL,
  PRIMARY KEY (id_dok)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

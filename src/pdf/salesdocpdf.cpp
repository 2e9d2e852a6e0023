#include "salesdocpdf.h"

#include "amounts.h"
#include "docnumber.h"
#include "documentparts.h"
#include "global.h"
#include "ksefclient.h"
#include "ksefqrblock.h"
#include "pdfgenerator.h"
#include "polishformat.h"
#include "polskieslownie.h"
#include "printqueries.h"
#include "printtopdf.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tav::pdf {

namespace {

constexpr std::array<double, 7> kColumnEdges{50, 70, 380, 430, 460, 510, 570};
constexpr double kTableLeft = 50;
constexpr double kTableRight = 570;
constexpr double kRowHeight = 15;
constexpr int kNameBytes = 67;
// What the name column (x 72 to 380) holds of the regular 8-point face,
// 4.8 points a character: a longer line would run into "Ilość".
constexpr int kNameColumnChars = 64;

// Continuation pages: a caption that names the document, then the table.
constexpr double kCaptionY = 40;
constexpr double kContinuationTableY = 60;

struct Buyer {
    bool found = false;
    QString name, postCode, city, address, nip;
};

struct Item {
    QStringList nameLines;
    double quantity = 0;
    QString unit;
    double price = 0;
    qint64 value = 0; // grosze, rounded per line
};

struct SalesDocument {
    QString kind;
    qint64 number = 0;
    QDate issued, sold, due;
    qint64 days = 0;
    QString paymentForm;
    Buyer buyer;
    std::vector<Item> items; // the printed ones: quantity 0 is left out
    std::optional<KsefQr> ksef; // an invoice sent to KSeF
};

QVariant nullableInteger(const db::ResultSet& rs, std::string_view column) {
    return rs.isNull(0, column) ? QVariant() : QVariant(rs.integer(0, column));
}

SalesDocument load(db::Connection& connection, qint32 id) {
    const db::Params byId{{QStringLiteral("IdDok"), id}};
    const db::ResultSet row = connection.query(sql::kDocumentSql.toStdString(), byId);
    if (row.empty()) {
        throw std::runtime_error(QStringLiteral("Nie ma dokumentu sprzedaży o identyfikatorze %1.")
                                     .arg(id)
                                     .toStdString());
    }
    SalesDocument d;
    d.kind = row.text(0, "rodz_dok");
    d.number = row.integer(0, "nr_dok");
    d.issued = row.date(0, "data");
    d.sold = row.date(0, "data_sprzedazy");
    d.due = row.date(0, "termin_pl");
    d.days = row.integer(0, "termin_pl_liczba");

    const db::ResultSet buyer = connection.query(
        sql::kBuyerSql.toStdString(),
        {{QStringLiteral("IdKontrahenta"), nullableInteger(row, "nr_kontrahenta")}});
    if (!buyer.empty()) {
        d.buyer = {true,
                   buyer.text(0, "nazwa"),
                   buyer.text(0, "kod"),
                   buyer.text(0, "miasto"),
                   buyer.text(0, "adres"),
                   buyer.text(0, "NIP")};
    }

    const db::ResultSet items = connection.query(sql::kItemsSql.toStdString(), byId);
    d.items.reserve(items.rowCount());
    const size_t name = items.column("nazwa_tow"), quantity = items.column("ilosc"),
                 unit = items.column("jm"), price = items.column("cena");
    for (size_t r = 0; r < items.rowCount(); ++r) {
        const double q = items.floating(r, quantity);
        if (q == 0)
            continue;
        d.items.push_back({WrapWithinColumn(items.text(r, name), kNameBytes, kNameColumnChars), q,
                           items.text(r, unit), items.floating(r, price),
                           sales::lineValue(sales::parseDecimal(items.raw(r, quantity), 4),
                                            sales::parseDecimal(items.raw(r, price), 2))});
    }

    const db::ResultSet form =
        connection.query(sql::kPaymentFormSql.toStdString(),
                         {{QStringLiteral("Symbol"), nullableInteger(row, "forma_pl")}});
    if (!form.empty())
        d.paymentForm = form.text(0, "nazwa");

    // The link is the hash of the bytes KSeF holds, never of a file made anew.
    const db::ResultSet sent = connection.query(sql::kKsefSentSql.toStdString(), byId);
    if (!sent.empty()) {
        const std::string_view xml = sent.raw(0, "xml");
        const auto environment = ksef::environmentFromKey(sent.text(0, "srodowisko"));
        d.ksef = KsefQr{ksef::verificationLink(environment.value_or(ksef::Environment::Production),
                                               PNIP, d.issued,
                                               QByteArray(xml.data(), qsizetype(xml.size()))),
                        sent.text(0, "nr_ksef")};
    }
    return d;
}

// Whatever NIP is stored is printed, so that a wrong one shows on the paper
// instead of vanishing from it; only a private person's empty NIP is left out.
bool printableNip(const QString& nip) { return !nip.trimmed().isEmpty(); }

class SalesDocumentPainter {
public:
    SalesDocumentPainter(PdfDocument& pdf, const SalesDocument& d)
        : pdf_(pdf), d_(d),
          title_(sales::titlePrefix(d.kind) + sales::displayedNumber(d.number, d.issued, d.kind)) {}

    void draw() {
        y_ = head();
        table();
        trailer();
    }

private:
    // Logo, dates, place, title, seller and buyer. Returns where the table starts.
    double head() {
        if (!PLogoFile.isEmpty())
            InsertLogo(pdf_, PLogoFile);

        pdf_.setFont(kFontRegular, 8);
        pdf_.writeText(450, 50, QStringLiteral("Data wystawienia"));
        pdf_.writeText(450, 60, fmt::date(d_.issued));
        pdf_.drawLine(450, 70, 550, 70, 1);
        pdf_.writeText(450, 90, QStringLiteral("Data sprzedaży"));
        pdf_.writeText(450, 100, fmt::date(d_.sold));
        pdf_.drawLine(450, 110, 550, 110, 1);
        pdf_.writeText(450, 130, QStringLiteral("Miejsce wystawienia"));
        const QStringList place = WrapText(PCity, 20);
        for (qsizetype k = 0; k < place.size(); ++k)
            pdf_.writeText(450, 140 + 10.0 * k, place[k]);
        pdf_.drawLine(450, 140 + 10.0 * place.size(), 550, 140 + 10.0 * place.size(), 1);

        pdf_.setFont(kFontBold, 10);
        pdf_.writeText(250, 150, title_);
        if (d_.ksef)
            ksefBlock(*d_.ksef);

        InsertDoubleHeaderBoxAsImageToPDF(pdf_);
        pdf_.setFont(kFontBold, 8);
        pdf_.writeText(150, 176, QStringLiteral("Sprzedawca"));
        pdf_.writeText(430, 176, QStringLiteral("Nabywca"));

        const QStringList sellerName = WrapText(PFirma1, 45);
        for (qsizetype k = 0; k < sellerName.size(); ++k)
            pdf_.writeText(55, 195 + 10.0 * k, sellerName[k]);
        double seller = 195 + 10.0 * sellerName.size();

        // The buyer's lines start under the name line, also when the name is
        // empty, so that the address never lands at the top of the page.
        double buyer = 0;
        if (d_.buyer.found) {
            const QStringList buyerName = WrapText(d_.buyer.name, 45);
            for (qsizetype k = 0; k < buyerName.size(); ++k)
                pdf_.writeText(330, 195 + 10.0 * k, buyerName[k]);
            buyer = 195 + 10.0 * buyerName.size();
        }

        seller = WriteSellerDetails(pdf_, seller);

        if (d_.buyer.found) {
            pdf_.setFont(kFontRegular, 8);
            auto line = [&](const QString& text) {
                pdf_.writeText(330, buyer, text);
                buyer += 10;
            };
            const Buyer& b = d_.buyer;
            line(b.postCode.isEmpty() ? b.city : b.postCode + QStringLiteral(", ") + b.city);
            line(b.address);
            if (printableNip(b.nip))
                line(QStringLiteral("NIP: ") + b.nip.trimmed());
        }
        return std::max(seller, buyer) + 10;
    }

    // KOD I between the logo and the dates; the number also by the title.
    void ksefBlock(const KsefQr& qr) {
        drawKsefQr(pdf_, 300, 28, qr);
        pdf_.setFont(kFontRegular, 7);
        pdf_.writeText(250, 161,
                       QStringLiteral("Numer KSeF: ") +
                           (qr.ksefNumber.isEmpty() ? QStringLiteral("nie nadano (OFFLINE)")
                                                    : qr.ksefNumber));
    }

    void columnEdges(double top, double bottom) {
        for (const double x : kColumnEdges)
            pdf_.drawLine(x, top, x, bottom, 0.25);
    }

    void headerRow() {
        pdf_.setFont(kFontBold, 8);
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
        pdf_.writeText(55, y_ + 8, QStringLiteral("LP"));
        pdf_.writeText(75, y_ + 8, QStringLiteral("Nazwa towaru/usługi"));
        pdf_.writeText(385, y_ + 8, QStringLiteral("Ilość"));
        pdf_.writeText(435, y_ + 8, QStringLiteral("JM"));
        pdf_.writeText(465, y_ + 8, QStringLiteral("Cena"));
        pdf_.writeText(515, y_ + 8, QStringLiteral("Wartość"));
        columnEdges(y_ - 2, y_ + 13);
        y_ += kRowHeight;
        pdf_.setFont(kFontRegular, 8);
    }

    void continuationPage() {
        pdf_.addPage();
        ++page_;
        pdf_.setFont(kFontRegular, 8);
        pdf_.writeText(kTableLeft, kCaptionY, title_ + QStringLiteral(", strona %1").arg(page_));
    }

    void table() {
        headerRow();
        bool rowOnPage = false;
        int lp = 1;
        for (size_t i = 0; i < d_.items.size(); ++i) {
            const Item& item = d_.items[i];
            const double height =
                kRowHeight * double(std::max<qsizetype>(1, item.nameLines.size()));
            // The last row keeps the total's cell (15 points) under it.
            const bool last = i + 1 == d_.items.size();
            const double bottom = last ? y_ + height + 13 : y_ - 2 + height;
            if (bottom > kLowestY && rowOnPage) {
                pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
                continuationPage();
                y_ = kContinuationTableY;
                headerRow();
                rowOnPage = false;
            }

            pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.25);
            const double baseline = y_ + 9;
            WriteRightAlignedColMono(pdf_, 30, baseline, QString::number(lp), 8);
            for (qsizetype k = 0; k < item.nameLines.size(); ++k)
                pdf_.writeText(72, baseline + kRowHeight * k, item.nameLines[k]);
            WriteRightAlignedColMono(pdf_, 389, baseline, fmt::quantity(item.quantity), 8);
            pdf_.writeText(435, baseline, item.unit);
            WriteRightAlignedColMono(pdf_, 469, baseline, fmt::money(item.price), 8);
            WriteRightAlignedColMono(pdf_, 529, baseline, fmt::money(item.value / 100.0), 8);
            columnEdges(y_ - 2, y_ - 2 + height);

            sum_ += item.value;
            y_ += height;
            ++lp;
            rowOnPage = true;
        }
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);

        pdf_.setFont(kFontBold, 8);
        pdf_.drawRectangle(510, y_ + 13, 60, 15, 0.75);
        WriteRightAlignedColMono(pdf_, 449, y_ + 9, QStringLiteral("Do zapłaty"), 8);
        WriteRightAlignedColMono(pdf_, 529, y_ + 9, fmt::money(total()), 8);
    }

    // Amount in words, payment lines and signatures: kept together, on a page
    // of their own when they do not fit under the table.
    void trailer() {
        const QStringList words =
            WrapText(QStringLiteral("Do zapłaty słownie: ") + Slownie(total()), 110);
        // An invoice of a firm exempt from VAT names the legal basis.
        const QStringList exemption =
            d_.kind == QLatin1String("f") && !PPodstawaZwolnienia.isEmpty()
                ? WrapText(QStringLiteral("Podstawa zwolnienia z VAT: ") + PPodstawaZwolnienia, 110)
                : QStringList();
        const double payment = d_.days == 0 ? 30 : d_.days > 0 ? 75 : 0;
        const double wordsHeight =
            kRowHeight * double(std::max<qsizetype>(0, words.size() + exemption.size() - 1));
        // The signature captions (6 points) stand 75 under the payment lines.
        const double bottom = y_ + 39 + wordsHeight + payment + 75 + 2;
        if (bottom > kLowestY) {
            continuationPage();
            y_ = kContinuationTableY - 39;
        }

        pdf_.setFont(kFontBold, 8);
        for (qsizetype k = 0; k < words.size(); ++k)
            pdf_.writeText(50, y_ + 39 + kRowHeight * k, words[k]);
        pdf_.setFont(kFontRegular, 8);
        for (qsizetype k = 0; k < exemption.size(); ++k)
            pdf_.writeText(50, y_ + 39 + kRowHeight * double(words.size() + k), exemption[k]);
        y_ += 39 + wordsHeight;

        pdf_.setFont(kFontRegular, 8);
        const QString total = fmt::money(this->total()) + QStringLiteral(" zł");
        if (d_.days == 0) {
            pdf_.writeText(50, y_ + 30, QStringLiteral("Zapłacono: ") + total);
        } else if (d_.days > 0) {
            pdf_.writeText(50, y_ + 30, QStringLiteral("Do zapłaty: ") + total);
            pdf_.writeText(50, y_ + 45,
                           QStringLiteral("Termin płatności: %1 dni / Do dnia: %2")
                               .arg(d_.days)
                               .arg(fmt::date(d_.due)));
            pdf_.writeText(50, y_ + 60, QStringLiteral("Sposób zapłaty: ") + d_.paymentForm);
            pdf_.writeText(50, y_ + 75,
                           QStringLiteral("Bank: ") + PBank + QStringLiteral(" Numer konta: ") +
                               PNrKonta);
        }
        y_ += payment;

        if (notBlank(PSign))
            pdf_.writeText(90, y_ + 30, QStringLiteral("Wystawił: ") + PSign.trimmed());
        else
            pdf_.writeText(150, y_ + 30, QStringLiteral("Wystawił"));
        pdf_.writeText(430, y_ + 30, QStringLiteral("Odebrał"));

        pdf_.setFont(kFontRegular, 6);
        pdf_.drawLine(90, y_ + 60, 270, y_ + 60, 0.25);
        pdf_.drawLine(365, y_ + 60, 530, y_ + 60, 0.25);
        pdf_.writeText(90, y_ + 75,
                       QStringLiteral("Podpis osoby upoważnionej do wystawienia dokumentu"));
        pdf_.writeText(365, y_ + 75,
                       QStringLiteral("Podpis osoby upoważnionej do odbioru dokumentu"));
    }

    PdfDocument& pdf_;
    const SalesDocument& d_;
    const QString title_;
    double y_ = 0;
    // The sum of the rounded line values: the amount in words and the KSeF
    // export show the same total as the figures.
    qint64 sum_ = 0;
    double total() const { return double(sum_) / 100; }
    int page_ = 1;
};

} // namespace

void GeneratePDF(db::Connection& connection, const QString& aFileName, qint32 aIDDokumentu) {
    const SalesDocument document = load(connection, aIDDokumentu);
    GenerateDocument(aFileName, QStringLiteral("Dokument sprzedaży"),
                     QStringLiteral("rachunek, faktura, paragon"),
                     [&](PdfDocument& pdf) { SalesDocumentPainter(pdf, document).draw(); });
}

QString salesDocumentFileName(const QString& directory, const QString& kind, qint64 id,
                              const QDate& issueDate) {
    // Joined piece by piece: a folder name may hold "%1" and the like.
    return directory + QLatin1Char('/') + kind + QLatin1Char('_') + QString::number(id) +
           QLatin1Char('_') + QStringLiteral("%1").arg(issueDate.year(), 4, 10, QLatin1Char('0')) +
           QStringLiteral(".pdf");
}

} // namespace tav::pdf

#include "salesdocpdf.h"

#include "docnumber.h"
#include "documentparts.h"
#include "fa3writer.h"
#include "global.h"
#include "issued.h"
#include "ksefclient.h"
#include "ksefqrblock.h"
#include "money.h"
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
// A VAT invoice's table has a rate column: the name column is x 72 to 330.
constexpr std::array<double, 8> kVatColumnEdges{50, 70, 330, 380, 410, 460, 520, 570};
constexpr int kVatNameBytes = 56;
constexpr int kVatNameColumnChars = 53;

// Continuation pages: a caption that names the document, then the table.
constexpr double kCaptionY = 40;
constexpr double kContinuationTableY = 60;

struct Item {
    QStringList nameLines;
    double quantity = 0;
    QString unit;
    Money price;
    Money value;  // rounded per line
    QString rate; // "23%", "zw" ...: a VAT payer's printout only
};

struct SalesDocument {
    QString kind;
    ksef::Invoice inv;
    bool vat = false;           // a VAT payer's document: a VAT invoice
    bool paid = false;          // "Zapłacono" instead of the payment terms
    bool exemptLines = false;   // any line exempt from VAT
    ksef::Totals totals;        // per rate; net only when the seller pays no VAT
    std::vector<Item> items;    // the printed ones: quantity 0 is left out
    std::optional<KsefQr> ksef; // an invoice sent to KSeF
    // A corrective invoice: its sums before, after and the difference.
    std::optional<ksef::CorrectionTotals> correction;
    std::vector<Item> before; // a correction's changed lines as they were
};

// "23%", "0%", "zw": the rate as the invoice prints it.
QString printedRate(const QString& code) {
    if (code == QLatin1String("zw"))
        return code;
    return code.section(QLatin1Char(' '), 0, 0) + QLatin1Char('%');
}

SalesDocument load(db::Connection& connection, qint32 id) {
    SalesDocument d;
    d.inv = ksef::documentToPrint(connection, id, d.kind);
    d.vat = d.inv.sellerPaysVat;
    // An invoice states payment only when it is known (the form settles at the
    // counter or the user marked it); the other kinds keep the term's reading.
    // A negative term prints no payment lines at all, whatever the form.
    d.paid = d.inv.paymentDays >= 0 &&
             (d.kind == QLatin1String("f") ? ksef::paidOnIssue(d.inv) : d.inv.paymentDays == 0);
    d.totals = ksef::totals(d.inv); // refuses a VAT payer's unknown rate
    const int nameBytes = d.vat ? kVatNameBytes : kNameBytes;
    const int nameChars = d.vat ? kVatNameColumnChars : kNameColumnChars;
    auto item = [&](const ksef::Line& l) {
        const QString code = ksef::rateCode(d.inv, l);
        d.exemptLines = d.exemptLines || code == QLatin1String("zw");
        return Item{WrapWithinColumn(l.name, nameBytes, nameChars),
                    double(l.quantity) / 10000,
                    l.unit,
                    l.price,
                    l.price.timesQuantity(l.quantity),
                    printedRate(code)};
    };
    if (d.inv.correction) {
        // The changed lines, before and after, as the FA(3) file lists them.
        d.correction = ksef::correctionTotals(d.inv);
        d.totals = d.correction->difference;
        for (const ksef::CorrectedLine& l : d.inv.correction->lines) {
            if (!l.changed())
                continue;
            if (l.before)
                d.before.push_back(item(*l.before));
            d.items.push_back(item(l.after));
        }
    } else {
        d.items.reserve(d.inv.lines.size());
        for (const ksef::Line& l : d.inv.lines)
            d.items.push_back(item(l));
    }

    // The link is the hash of the bytes KSeF holds, never of a file made anew,
    // and names the seller the invoice was issued by.
    const db::ResultSet sent =
        connection.query(sql::kKsefSentSql.toStdString(), {{QStringLiteral("IdDok"), id}});
    if (!sent.empty()) {
        const std::string_view xml = sent.raw(0, "xml");
        const auto environment = ksef::environmentFromKey(sent.text(0, "srodowisko"));
        d.ksef = KsefQr{ksef::verificationLink(environment.value_or(ksef::Environment::Production),
                                               d.inv.seller.nip, d.inv.issued,
                                               QByteArray(xml.data(), qsizetype(xml.size()))),
                        sent.text(0, "nr_ksef")};
    }
    return d;
}

// Whatever NIP is stored is printed, so that a wrong one shows on the paper
// instead of vanishing from it; only a private person's empty NIP is left out.
bool printableNip(const QString& nip) {
    return !nip.trimmed().isEmpty();
}

// The buyer's identifier as the invoice states it: a Polish NIP, a VAT-EU
// number with its country prefix, or a foreign tax id.
QString buyerIdentifier(const ksef::Party& b) {
    const QString country =
        b.country.trimmed().isEmpty() ? QStringLiteral("PL") : b.country.trimmed().toUpper();
    if (country == QLatin1String("PL"))
        return printableNip(b.nip) ? QStringLiteral("NIP: ") + b.nip.trimmed() : QString();
    if (!b.vatUe.trimmed().isEmpty()) {
        const QString prefix = country == QLatin1String("GR") ? QStringLiteral("EL") : country;
        const QString number = b.vatUe.trimmed().toUpper();
        return QStringLiteral("NIP UE: ") + (number.startsWith(prefix) ? number : prefix + number);
    }
    if (!b.taxId.trimmed().isEmpty())
        return QStringLiteral("Nr identyfikacji podatkowej: ") + b.taxId.trimmed();
    return {};
}

class SalesDocumentPainter {
public:
    SalesDocumentPainter(PdfDocument& pdf, const SalesDocument& d)
        : pdf_(pdf), d_(d),
          title_(d.correction ? QStringLiteral("Faktura korygująca nr ") + d.inv.number
                              : sales::titlePrefix(d.kind) + d.inv.number) {}

    void draw() {
        y_ = head();
        if (d_.correction) {
            correctionBody();
            correctionTrailer();
            return;
        }
        table();
        trailer();
    }

private:
    // Logo, dates, place, title, seller and buyer. Returns where the table starts.
    double head() {
        if (!settings().PLogoFile.isEmpty())
            InsertLogo(pdf_, settings().PLogoFile);

        pdf_.setFont(kFontRegular, 8);
        pdf_.writeText(450, 50, QStringLiteral("Data wystawienia"));
        pdf_.writeText(450, 60, fmt::date(d_.inv.issued));
        pdf_.drawLine(450, 70, 550, 70, 1);
        pdf_.writeText(450, 90, QStringLiteral("Data sprzedaży"));
        pdf_.writeText(450, 100, fmt::date(d_.inv.sold));
        pdf_.drawLine(450, 110, 550, 110, 1);
        pdf_.writeText(450, 130, QStringLiteral("Miejsce wystawienia"));
        const QStringList place = WrapText(d_.inv.place, 20);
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

        const QStringList sellerName = WrapText(d_.inv.sellerNameLine1, 45);
        for (qsizetype k = 0; k < sellerName.size(); ++k)
            pdf_.writeText(55, 195 + 10.0 * k, sellerName[k]);
        double seller = 195 + 10.0 * sellerName.size();

        // The buyer's lines start under the name line, also when the name is
        // empty, so that the address never lands at the top of the page.
        double buyer = 0;
        const ksef::Party& who = d_.inv.buyer;
        const bool buyerFound = !who.name.isEmpty() || !who.address1.isEmpty() ||
                                !d_.inv.buyerCity.isEmpty() || !who.nip.isEmpty();
        if (buyerFound) {
            const QStringList buyerName = WrapText(d_.inv.buyer.name, 45);
            for (qsizetype k = 0; k < buyerName.size(); ++k)
                pdf_.writeText(330, 195 + 10.0 * k, buyerName[k]);
            buyer = 195 + 10.0 * buyerName.size();
        }

        seller = sellerDetails(seller);

        if (buyerFound) {
            pdf_.setFont(kFontRegular, 8);
            auto line = [&](const QString& text) {
                pdf_.writeText(330, buyer, text);
                buyer += 10;
            };
            const ksef::Party& b = d_.inv.buyer;
            const QString& code = d_.inv.buyerPostCode;
            line(code.isEmpty() ? d_.inv.buyerCity
                                : code + QStringLiteral(", ") + d_.inv.buyerCity);
            line(b.address1);
            const QString country = b.country.trimmed().toUpper();
            if (!country.isEmpty() && country != QLatin1String("PL"))
                line(QStringLiteral("Kraj: ") + country);
            if (const QString id = buyerIdentifier(b); !id.isEmpty())
                line(id);
            if (b.jst)
                line(QStringLiteral("Jednostka samorządu terytorialnego"));
            if (b.gv)
                line(QStringLiteral("Członek grupy VAT"));
        }
        return std::max(seller, buyer) + 10;
    }

    // KOD I between the logo and the dates; the number also by the title.
    void ksefBlock(const KsefQr& qr) {
        drawKsefQr(pdf_, 300, 28, qr);
        pdf_.setFont(kFontRegular, 7);
        pdf_.writeText(
            250, 161,
            QStringLiteral("Numer KSeF: ") +
                (qr.ksefNumber.isEmpty() ? QStringLiteral("nie nadano (OFFLINE)") : qr.ksefNumber));
    }

    // The seller block as the document was issued with, not today's settings.
    double sellerDetails(double position) {
        pdf_.setFont(kFontRegular, 8);
        auto line = [&](const QString& text) {
            pdf_.writeText(55, position, text);
            position += 10;
        };
        if (notBlank(d_.inv.sellerNameLine2))
            for (const QString& part : WrapText(d_.inv.sellerNameLine2, 45))
                line(part);
        if (notBlank(d_.inv.seller.address1))
            line(d_.inv.seller.address1);
        if (notBlank(d_.inv.seller.address2))
            line(d_.inv.seller.address2);
        if (!d_.inv.seller.nip.isEmpty())
            line(QStringLiteral("NIP: ") + d_.inv.seller.nip);
        return position;
    }

    void columnEdges(double top, double bottom) {
        if (d_.vat) {
            for (const double x : kVatColumnEdges)
                pdf_.drawLine(x, top, x, bottom, 0.25);
            return;
        }
        for (const double x : kColumnEdges)
            pdf_.drawLine(x, top, x, bottom, 0.25);
    }

    void headerRow() {
        pdf_.setFont(kFontBold, 8);
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
        pdf_.writeText(55, y_ + 8, QStringLiteral("LP"));
        pdf_.writeText(75, y_ + 8, QStringLiteral("Nazwa towaru/usługi"));
        if (d_.vat) {
            pdf_.writeText(335, y_ + 8, QStringLiteral("Ilość"));
            pdf_.writeText(385, y_ + 8, QStringLiteral("JM"));
            pdf_.writeText(411, y_ + 8, QStringLiteral("Cena netto"));
            pdf_.writeText(463, y_ + 8, QStringLiteral("Wart. netto"));
            pdf_.writeText(525, y_ + 8, QStringLiteral("VAT"));
            columnEdges(y_ - 2, y_ + 13);
            y_ += kRowHeight;
            pdf_.setFont(kFontRegular, 8);
            return;
        }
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

    // One item's cells and the lines around them, `height` points tall at y_.
    void itemRow(const Item& item, int lp, double height) {
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.25);
        const double baseline = y_ + 9;
        WriteRightAlignedColMono(pdf_, 30, baseline, QString::number(lp), 8);
        for (qsizetype k = 0; k < item.nameLines.size(); ++k)
            pdf_.writeText(72, baseline + kRowHeight * k, item.nameLines[k]);
        if (d_.vat) {
            WriteRightAlignedColMono(pdf_, 339, baseline, fmt::quantity(item.quantity), 8);
            pdf_.writeText(385, baseline, item.unit);
            WriteRightAlignedColMono(pdf_, 419, baseline, item.price.text(), 8);
            WriteRightAlignedColMono(pdf_, 479, baseline, item.value.text(), 8);
            WriteRightAlignedColMono(pdf_, 529, baseline, item.rate, 8);
        } else {
            WriteRightAlignedColMono(pdf_, 389, baseline, fmt::quantity(item.quantity), 8);
            pdf_.writeText(435, baseline, item.unit);
            WriteRightAlignedColMono(pdf_, 469, baseline, item.price.text(), 8);
            WriteRightAlignedColMono(pdf_, 529, baseline, item.value.text(), 8);
        }
        columnEdges(y_ - 2, y_ - 2 + height);
    }

    void table() {
        headerRow();
        bool rowOnPage = false;
        int lp = 1;
        for (size_t i = 0; i < d_.items.size(); ++i) {
            const Item& item = d_.items[i];
            const double height =
                kRowHeight * double(std::max<qsizetype>(1, item.nameLines.size()));
            // The last row keeps the total's cell (15 points) and, on a VAT
            // invoice, the rate summary under it.
            const bool last = i + 1 == d_.items.size();
            const double bottom = last ? y_ + height + 13 + summaryHeight() : y_ - 2 + height;
            if (bottom > kLowestY && rowOnPage) {
                pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
                continuationPage();
                y_ = kContinuationTableY;
                headerRow();
                rowOnPage = false;
            }

            itemRow(item, lp, height);

            sum_ += item.value;
            y_ += height;
            ++lp;
            rowOnPage = true;
        }
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
        if (d_.vat)
            rateSummary();

        pdf_.setFont(kFontBold, 8);
        pdf_.drawRectangle(510, y_ + 13, 60, 15, 0.75);
        WriteRightAlignedColMono(pdf_, 449, y_ + 9, QStringLiteral("Do zapłaty"), 8);
        WriteRightAlignedColMono(pdf_, 529, y_ + 9, total().text(), 8);
    }

    double summaryHeight() const {
        return d_.vat ? kRowHeight * double(d_.totals.rates.size() + 2) + 10 : 0;
    }

    // Per rate the net, tax and gross sums, the same figures as the FA(3)
    // file's P_13_x, P_14_x and P_15.
    void rateSummary() {
        constexpr std::array<double, 5> edges{330, 380, 450, 510, 570};
        y_ += 10;
        auto row = [&](const QString& rate, Money net, Money vat, bool bold) {
            pdf_.setFont(bold ? kFontBold : kFontRegular, 8);
            pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.25);
            const double baseline = y_ + 9;
            if (bold)
                pdf_.writeText(335, baseline, rate);
            else
                WriteRightAlignedColMono(pdf_, 339, baseline, rate, 8);
            WriteRightAlignedColMono(pdf_, 409, baseline, net.text(), 8);
            WriteRightAlignedColMono(pdf_, 469, baseline, vat.text(), 8);
            WriteRightAlignedColMono(pdf_, 529, baseline, (net + vat).text(), 8);
            for (const double x : edges)
                pdf_.drawLine(x, y_ - 2, x, y_ + 13, 0.25);
            y_ += kRowHeight;
        };
        pdf_.setFont(kFontBold, 8);
        pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.5);
        pdf_.writeText(335, y_ + 8, QStringLiteral("Stawka"));
        pdf_.writeText(385, y_ + 8, QStringLiteral("Wartość netto"));
        pdf_.writeText(455, y_ + 8, QStringLiteral("Kwota VAT"));
        pdf_.writeText(515, y_ + 8, QStringLiteral("Brutto"));
        for (const double x : edges)
            pdf_.drawLine(x, y_ - 2, x, y_ + 13, 0.25);
        y_ += kRowHeight;
        for (const ksef::RateTotal& r : d_.totals.rates)
            row(printedRate(r.rate), r.net, r.vat, false);
        row(QStringLiteral("Razem"), d_.totals.net, d_.totals.vat, true);
        pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.5);
        pdf_.setFont(kFontRegular, 8);
    }

    // Amount in words, payment lines and signatures: kept together, on a page
    // of their own when they do not fit under the table.
    void trailer() {
        const QStringList words =
            WrapText(QStringLiteral("Do zapłaty słownie: ") + Slownie(total()), 110);
        // The legal basis is named for exempt sales only: every line of a firm
        // exempt from VAT, a VAT payer's exempt lines, never a taxed invoice.
        const QString& basis = d_.inv.exemptionBasis;
        const bool namesBasis = d_.vat ? d_.exemptLines && !basis.isEmpty()
                                       : d_.kind == QLatin1String("f") && !basis.isEmpty();
        const QStringList exemption =
            namesBasis ? WrapText(QStringLiteral("Podstawa zwolnienia z VAT: ") + basis, 110)
                       : QStringList();
        const qint64 days = d_.inv.paymentDays;
        // A negative term is no term at all, as before; an unpaid invoice due
        // on the day of issue still names its term.
        const bool terms = !d_.paid && (days > 0 || (days == 0 && d_.kind == QLatin1String("f")));
        const double payment = d_.paid ? 30 : terms ? 75 : 0;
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
        const QString total = this->total().text() + QStringLiteral(" zł");
        if (d_.paid) {
            pdf_.writeText(50, y_ + 30, QStringLiteral("Zapłacono: ") + total);
        } else if (terms) {
            const QDate due = d_.inv.due.isValid()
                                  ? d_.inv.due
                                  : d_.inv.issued.addDays(std::max<qint64>(0, days));
            pdf_.writeText(50, y_ + 30, QStringLiteral("Do zapłaty: ") + total);
            pdf_.writeText(50, y_ + 45,
                           QStringLiteral("Termin płatności: %1 dni / Do dnia: %2")
                               .arg(std::max<qint64>(0, days))
                               .arg(fmt::date(due)));
            pdf_.writeText(50, y_ + 60, QStringLiteral("Sposób zapłaty: ") + d_.inv.paymentForm);
            pdf_.writeText(50, y_ + 75,
                           QStringLiteral("Bank: ") + d_.inv.bankName +
                               QStringLiteral(" Numer konta: ") + d_.inv.bankAccount);
        }
        y_ += payment;

        signatures();
    }

    // Issued by / received by, with the lines to sign on, below y_.
    void signatures() {
        if (notBlank(settings().PSign))
            pdf_.writeText(90, y_ + 30, QStringLiteral("Wystawił: ") + settings().PSign.trimmed());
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

    // ---------------------------------------------------------- correction

    // Room for `height` more points, or a continuation page.
    void room(double height) {
        if (y_ + height <= kLowestY)
            return;
        continuationPage();
        y_ = kContinuationTableY;
    }

    void textLines(const QString& text, bool bold = false) {
        pdf_.setFont(bold ? kFontBold : kFontRegular, 8);
        for (const QString& line : WrapText(text, 110)) {
            room(kRowHeight);
            pdf_.writeText(50, y_ + 9, line);
            y_ += 12;
        }
    }

    void correctionBody() {
        const ksef::Correction& c = *d_.inv.correction;
        y_ += 4;
        textLines(QStringLiteral("Faktura korygowana: nr %1 z dnia %2")
                      .arg(c.correctedNumber, fmt::date(c.correctedIssued)),
                  true);
        textLines(
            c.correctedKsef.isEmpty()
                ? QStringLiteral("Numer KSeF faktury korygowanej: faktura wystawiona poza KSeF")
                : QStringLiteral("Numer KSeF faktury korygowanej: ") + c.correctedKsef);
        textLines(QStringLiteral("Przyczyna korekty: ") + c.reason, true);
        if (c.buyerBefore) {
            const ksef::Party& b = *c.buyerBefore;
            textLines(QStringLiteral("Dane nabywcy przed korektą: ") +
                      QStringList{b.name, b.address1, b.address2}.join(QStringLiteral(", ")));
        }
        y_ += 8;
        if (!d_.before.empty()) {
            itemRows(QStringLiteral("Przed korektą"), d_.before);
            y_ += 8;
        }
        if (!d_.items.empty())
            itemRows(QStringLiteral("Po korekcie"), d_.items);
        if (d_.items.empty() && d_.before.empty())
            textLines(QStringLiteral("Pozycje faktury bez zmian: korekta dotyczy danych nabywcy."));
        y_ += 8;
        correctionSums();
    }

    void itemRows(const QString& caption, const std::vector<Item>& rows) {
        room(2 * kRowHeight + 13);
        pdf_.setFont(kFontBold, 8);
        pdf_.writeText(kTableLeft, y_ + 8, caption);
        y_ += kRowHeight;
        headerRow();
        int lp = 1;
        for (const Item& item : rows) {
            const double height =
                kRowHeight * double(std::max<qsizetype>(1, item.nameLines.size()));
            if (y_ + height > kLowestY) {
                pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
                continuationPage();
                y_ = kContinuationTableY;
                headerRow();
            }
            itemRow(item, lp++, height);
            y_ += height;
        }
        pdf_.drawLine(kTableLeft, y_ - 2, kTableRight, y_ - 2, 0.5);
    }

    // Before, after and the difference: net, VAT and gross for a VAT payer,
    // the value otherwise; the difference is what the FA(3) file states.
    void correctionSums() {
        const ksef::CorrectionTotals& t = *d_.correction;
        constexpr std::array<double, 5> edges{260, 380, 450, 510, 570};
        room(kRowHeight * 4 + 10);
        auto row = [&](const QString& caption, const ksef::Totals& s, bool bold) {
            pdf_.setFont(bold ? kFontBold : kFontRegular, 8);
            pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.25);
            const double baseline = y_ + 9;
            pdf_.writeText(265, baseline, caption);
            if (d_.vat) {
                WriteRightAlignedColMono(pdf_, 409, baseline, s.net.text(), 8);
                WriteRightAlignedColMono(pdf_, 469, baseline, s.vat.text(), 8);
            }
            WriteRightAlignedColMono(pdf_, 529, baseline, s.gross().text(), 8);
            for (const double x : edges)
                pdf_.drawLine(x, y_ - 2, x, y_ + 13, 0.25);
            y_ += kRowHeight;
        };
        pdf_.setFont(kFontBold, 8);
        pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.5);
        if (d_.vat) {
            pdf_.writeText(385, y_ + 8, QStringLiteral("Wartość netto"));
            pdf_.writeText(455, y_ + 8, QStringLiteral("Kwota VAT"));
            pdf_.writeText(515, y_ + 8, QStringLiteral("Brutto"));
        } else {
            pdf_.writeText(515, y_ + 8, QStringLiteral("Wartość"));
        }
        for (const double x : edges)
            pdf_.drawLine(x, y_ - 2, x, y_ + 13, 0.25);
        y_ += kRowHeight;
        row(QStringLiteral("Razem przed korektą"), t.before, false);
        row(QStringLiteral("Razem po korekcie"), t.after, false);
        row(QStringLiteral("Różnica"), t.difference, true);
        pdf_.drawLine(edges.front(), y_ - 2, edges.back(), y_ - 2, 0.5);
    }

    void correctionTrailer() {
        const Money difference = d_.correction->difference.gross();
        const bool refund = difference < Money();
        const Money amount = refund ? -difference : difference;
        room(39 + 30 + 75 + 2);
        pdf_.setFont(kFontBold, 8);
        const QString caption = refund ? QStringLiteral("Do zwrotu") : QStringLiteral("Do zapłaty");
        pdf_.writeText(50, y_ + 24,
                       caption + QStringLiteral(": ") + amount.text() + QStringLiteral(" zł"));
        const QStringList words =
            WrapText(caption + QStringLiteral(" słownie: ") + Slownie(amount), 110);
        for (qsizetype k = 0; k < words.size(); ++k)
            pdf_.writeText(50, y_ + 39 + kRowHeight * double(k), words[k]);
        y_ += 39 + kRowHeight * double(words.size() - 1);
        pdf_.setFont(kFontRegular, 8);
        signatures();
    }

    PdfDocument& pdf_;
    const SalesDocument& d_;
    const QString title_;
    double y_ = 0;
    // The sum of the rounded line values (net), plus each rate's tax on a VAT
    // invoice: the amount in words and the KSeF export show the same total as
    // the figures.
    Money sum_;
    Money total() const { return d_.vat ? d_.totals.gross() : sum_; }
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

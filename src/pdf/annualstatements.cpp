/*
 * Turns one year's sales or costs into a PDF list with a closing sum. Each entry point describes
 * its document in a Statement, pairing a query with the reader for its rows. generate() fetches
 * the rows into plain Line values first and only then has GenerateDocument run the drawing, so no
 * query is open while pages are written. The painter moves one vertical position down the page,
 * starting new pages as rows run out of room, and adds up the sum as it goes.
 */
#include "annualstatements.h"

#include "docnumber.h"
#include "documentparts.h"
#include "global.h"
#include "messageservice.h"
#include "money.h"
#include "pdfgenerator.h"
#include "polishformat.h"
#include "printqueries.h"
#include "printtopdf.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace tav::pdf {

namespace {

// One row ready to print, free of the result set, so sales and costs share the same drawing code.
struct Line {
    QString number;
    QDate date;
    QString text;
    Money value;
};

using LineReader = std::function<Line(const db::ResultSet&, size_t row)>;

// The reader must ask for column names that the query in sql returns, so the two are changed
// together. The query takes the year as zmiennaRok.
struct Statement {
    QString title;    // information field, the year is appended
    QString keywords; // information field
    QString heading;  // on the page, the year is appended
    QString sql;
    LineReader read;
};

// The issue date is read once because it serves twice: as the printed date and as an input to the
// displayed number.
Line salesLine(const db::ResultSet& rs, size_t row) {
    const QDate issued = rs.date(row, "data");
    return {sales::displayedNumber(rs.integer(row, "nr_dok"), issued, rs.text(row, "rodz_dok")),
            issued, rs.text(row, "kontrahent_nazwa"),
            Money::fromDecimal(rs.raw(row, "wartosc_faktury"))};
}

Line costLine(const db::ResultSet& rs, size_t row) {
    // A cost without a price counts as nothing, as it always did.
    return {rs.text(row, "nr_dok"), rs.date(row, "data_zakupu"), rs.text(row, "nazwa"),
            rs.isNull(row, "cena") ? Money() : Money::fromDecimal(rs.raw(row, "cena"))};
}

// A failed query and a year without rows both come back as an empty list, so the caller cannot
// tell them apart. Only the query is guarded: an exception from a row reader leaves this function.
std::vector<Line> fetchLines(db::Connection& connection, const Statement& s, qint32 year) {
    db::ResultSet rs;
    try {
        rs = connection.query(s.sql.toStdString(), {{QStringLiteral("zmiennaRok"), year}});
    } catch (const db::DbError& e) {
        messages().error(QStringLiteral("Błąd zapytania: ") + QString::fromUtf8(e.what()));
        return {};
    }
    std::vector<Line> lines;
    lines.reserve(rs.rowCount());
    for (size_t r = 0; r < rs.rowCount(); ++r)
        lines.push_back(s.read(rs, r));
    return lines;
}

// Continuation pages carry the heading again, under a page number.
constexpr double kContinuationTop = 50;

// Column room in characters: the number column is padded to 11 (7 points,
// 4.2 a character, from x 55: the date follows at 110); the text column runs
// from 155 to just before the amounts at 535; the place and date line from
// 480 (8 points, 4.8 a character) to the page's right margin.
constexpr int kNumberChars = 11;
// At 4.2 points a character, 88 characters take 369.6 points, so text starting at 155 ends near
// 525, about 10 short of the amounts.
constexpr int kTextChars = 88;
constexpr int kPlaceChars = 19;

// Draws one statement and is then spent: position, sum and page number run on through draw() and
// are not reset. The document is held by reference and must outlive the painter.
class StatementPainter {
public:
    StatementPainter(PdfDocument& pdf, QString heading, const QDate& today)
        : pdf_(pdf), heading_(std::move(heading)), today_(today) {}

    void draw(const std::vector<Line>& lines) {
        pdf_.setFont(kFontBold, 8);
        const QStringList name = WrapText(settings().PFirma1, 45);
        for (qsizetype k = 0; k < name.size(); ++k)
            pdf_.writeText(55, 30 + 10.0 * k, name[k]);
        // The seller's details start under the name: a name of two lines leaves p_ at 50.
        p_ = 30 + 10.0 * name.size();

        pdf_.setFont(kFontRegular, 8);
        // Without a place of issue the line is the date alone.
        const QString placeAndDate =
            notBlank(settings().PCity) ? settings().PCity + QStringLiteral(", ") + fmt::date(today_)
                                       : fmt::date(today_);
        const QStringList place = WrapWithinColumn(placeAndDate, 50, kPlaceChars);
        for (qsizetype k = 0; k < place.size(); ++k)
            WriteRightAlignedColMono(pdf_, 480, 30 + 10.0 * k, place[k], 8);

        // The left and right blocks grow separately, so the heading goes below the taller one.
        // With the seller ending at 70 and three place lines ending at 60, p_ becomes 70.
        p_ = std::max(WriteSellerDetails(pdf_, p_), 30 + 10.0 * double(place.size()));
        heading();

        bool lineOnPage = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const QStringList number = WrapToColumn(line.number, kNumberChars);
            const QStringList text = WrapToColumn(line.text, kTextChars);
            // Height beyond the first line of the row. One number line and three text lines give
            // 20, so the row advances p_ by 30; the inner 1 keeps this at zero when both lists are
            // empty.
            const double extra =
                10.0 * double(std::max<qsizetype>(1, std::max(number.size(), text.size())) - 1);
            // The last row keeps the closing rule and the sum under it.
            const bool last = i + 1 == lines.size();
            // The last row needs 22 points below its final line: 10 to the rule, 10 more to the
            // sum and 2 to spare. Without lineOnPage, a row too tall for the first page would
            // leave that page with a heading and no rows.
            if ((last ? p_ + extra + 22 : p_ + extra + 2) > kLowestY && lineOnPage) {
                pdf_.addPage();
                ++page_;
                pdf_.setFont(kFontRegular, 8);
                pdf_.writeText(480, 30, QStringLiteral("strona %1").arg(page_));
                // With p_ at 50 the heading stands at 45, its rule at 48 and the first row at 70.
                // heading() also selects the 7 point font again, which the rows rely on after the
                // page number's 8 points.
                p_ = kContinuationTop;
                heading();
            }
            for (qsizetype k = 0; k < number.size(); ++k)
                WriteRightAlignedColMono(pdf_, 55, p_ + 10.0 * k, number[k], kNumberChars);
            pdf_.writeText(110, p_, fmt::date(line.date));
            for (qsizetype k = 0; k < text.size(); ++k)
                pdf_.writeText(155, p_ + 10.0 * k, text[k]);
            WriteRightAlignedColMono(pdf_, 535, p_, line.value.text(), 8);
            sum_ += line.value;
            // Date and amount stand on the row's first line, so only the position has to account
            // for wrapped lines.
            p_ += 10 + extra;
            lineOnPage = true;
        }

        // Without rows the rule and the untouched sum follow directly under the heading.
        pdf_.drawLine(50, p_, 570, p_, 0.5);
        pdf_.setFont(kFontBold, 7);
        WriteRightAlignedColMono(pdf_, 535, p_ + 10, sum_.text(), 8);
    }

private:
    // Heading and top rule; leaves p at the first row, regular 7 points selected.
    void heading() {
        pdf_.setFont(kFontBold, 12);
        pdf_.writeText(190, p_ - 5, heading_);
        pdf_.drawLine(50, p_ - 2, 570, p_ - 2, 0.5);
        p_ += 20;
        pdf_.setFont(kFontRegular, 7);
    }

    PdfDocument& pdf_;
    const QString heading_;
    const QDate today_;
    double p_ = 0;
    Money sum_;
    int page_ = 1;
};

// The date is taken once, before the query, and printed as the day of issue; it does not affect
// which year is listed.
void generate(db::Connection& connection, const QString& fileName, qint32 year,
              const Statement& s) {
    const QDate today = QDate::currentDate();
    const QString yearText = QString::number(year);
    const std::vector<Line> lines = fetchLines(connection, s, year);
    GenerateDocument(fileName, s.title + yearText, s.keywords, [&](PdfDocument& pdf) {
        StatementPainter(pdf, s.heading + yearText, today).draw(lines);
    });
}

} // namespace

void GenerateRZS(db::Connection& connection, const QString& aFileName, qint32 aYear) {
    // Built on the first call and reused, as nothing in it depends on the year. Title and heading
    // end in a space because generate() appends the year directly, as in "Roczne zestawienie
    // sprzedaży 2024".
    static const Statement sales{QStringLiteral("Roczne zestawienie sprzedaży "),
                                 QStringLiteral("rachunek, faktura, paragon"),
                                 QStringLiteral("ROCZNE ZESTAWIENIE SPRZEDAŻY "), sql::kSalesSql,
                                 salesLine};
    generate(connection, aFileName, aYear, sales);
}

void GenerateRZK(db::Connection& connection, const QString& aFileName, qint32 aYear) {
    static const Statement costs{QStringLiteral("Roczne zestawienie kosztów "),
                                 QStringLiteral("rachunek, faktura, paragon, koszty"),
                                 QStringLiteral("ROCZNE ZESTAWIENIE KOSZTÓW "), sql::kCostsSql,
                                 costLine};
    generate(connection, aFileName, aYear, costs);
}

} // namespace tav::pdf

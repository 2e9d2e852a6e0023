#include "sqldump.h"

#include "dumpformat.h"
#include "sqltext.h"

#include <QFile>

#include <mysql.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::backup {

namespace {

using db::ResultSet;

// Output goes through one large buffer: a dump of a million rows would
// otherwise spend its time in small writes.
class DumpFile {
public:
    explicit DumpFile(const QString& name) : file_(name) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw std::runtime_error("Nie można utworzyć pliku " + name.toStdString() + ": " +
                                     file_.errorString().toStdString());
        buffer_.reserve(kFlushAt + 64 * 1024);
    }
    ~DumpFile() {
        // After a failure: keep what was written so far, report nothing more.
        if (file_.isOpen()) {
            file_.write(buffer_.data(), static_cast<qint64>(buffer_.size()));
            file_.close();
        }
    }

    std::string& buffer() { return buffer_; }
    void line(std::string_view text) {
        buffer_ += text;
        buffer_ += '\n';
        flushIfFull();
    }
    void flushIfFull() {
        if (buffer_.size() >= kFlushAt)
            flush();
    }
    void close() {
        flush();
        if (!file_.flush())
            fail();
        file_.close();
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;

    void flush() {
        if (!buffer_.empty() && file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) !=
                                    static_cast<qint64>(buffer_.size()))
            fail();
        buffer_.clear();
    }
    [[noreturn]] void fail() {
        const std::string message = "Błąd zapisu pliku " + file_.fileName().toStdString() + ": " +
                                    file_.errorString().toStdString();
        buffer_.clear();
        file_.close();
        throw std::runtime_error(message);
    }

    QFile file_;
    std::string buffer_;
};

std::string text(std::string_view s) {
    return std::string(s);
}

// The object names of one listing statement, first column.
std::vector<std::string> names(db::Connection& conn, std::string_view sql,
                               std::string_view column = {}) {
    const ResultSet rs = conn.executeDirect(sql);
    const size_t col = column.empty() ? 0 : rs.column(column);
    std::vector<std::string> list;
    list.reserve(rs.rowCount());
    for (size_t r = 0; r < rs.rowCount(); ++r)
        list.push_back(text(rs.raw(r, col)));
    return list;
}

// The definition column of a SHOW CREATE statement; nothing when no row.
std::optional<std::string> definition(db::Connection& conn, std::string_view show,
                                      const std::string& name, std::string_view column,
                                      std::string_view what) {
    const ResultSet rs = conn.executeDirect(text(show) + quoteIdentifier(name));
    if (rs.empty())
        return std::nullopt;
    const size_t col = column.empty() ? 1 : rs.column(column);
    // The server hides a routine's text from an account without rights to it;
    // a dump silently missing it would only show at restore time.
    if (rs.isNull(0, col))
        throw db::DbError("Brak uprawnień do odczytu definicji " + text(what) + " " + name);
    return text(rs.raw(0, col));
}

void writeDelimited(DumpFile& out, const std::string& statement) {
    const std::string delimiter = pickDelimiter(statement);
    out.line("DELIMITER " + delimiter);
    out.line(statement + delimiter);
    out.line("DELIMITER ;");
}

// Columns whose values the server computes; an INSERT may only give DEFAULT.
std::set<std::string> generatedColumns(db::Connection& conn, const std::string& table) {
    const ResultSet rs = conn.query(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = :t AND IS_GENERATED = 'ALWAYS'",
        {{"t", QString::fromStdString(table)}});
    std::set<std::string> columns;
    for (size_t r = 0; r < rs.rowCount(); ++r)
        columns.insert(text(rs.raw(r, 0)));
    return columns;
}

void writeTable(DumpFile& out, db::Connection& conn, const std::string& table) {
    const std::string quoted = quoteIdentifier(table);
    out.line("-- Tabela: " + commentSafe(table));
    out.line("DROP TABLE IF EXISTS " + quoted + ";");
    if (auto create = definition(conn, "SHOW CREATE TABLE ", table, {}, "tabeli"))
        out.line(*create + ";");

    // The kinds as the connection layer reports them, from an empty result;
    // the rows themselves are streamed, so a large table never sits in
    // memory twice and the server sends while the lines are written.
    const ResultSet shape = conn.executeDirect("SELECT * FROM " + quoted + " LIMIT 0");
    const std::set<std::string> generated = generatedColumns(conn, table);
    const size_t columns = shape.columnCount();
    std::vector<db::ColumnKind> kinds(columns);
    std::vector<bool> computed(columns);
    for (size_t c = 0; c < columns; ++c) {
        kinds[c] = shape.columns()[c].kind;
        computed[c] = generated.count(shape.columns()[c].name) != 0;
    }

    MYSQL* m = conn.handle();
    const std::string select = "SELECT * FROM " + quoted;
    if (mysql_real_query(m, select.data(), select.size()) != 0)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> rows(mysql_use_result(m),
                                                                        &mysql_free_result);
    if (!rows)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    if (mysql_num_fields(rows.get()) != columns)
        throw db::DbError("Tabela " + table + " zmieniła się w trakcie zapisu kopii");

    const std::string prefix = "INSERT INTO " + quoted + " VALUES (";
    std::string& buffer = out.buffer();
    while (MYSQL_ROW row = mysql_fetch_row(rows.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(rows.get());
        buffer += prefix;
        for (size_t c = 0; c < columns; ++c) {
            if (c != 0)
                buffer += ", ";
            if (computed[c])
                buffer += "DEFAULT";
            else if (!row[c])
                appendNull(buffer);
            else
                appendValue(buffer, kinds[c], row[c], lengths[c]);
        }
        buffer += ");\n";
        out.flushIfFull();
    }
    if (mysql_errno(m) != 0)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    out.line("");
}

// Views in an order where each comes after the views it reads from, as far as
// their definitions show it; otherwise in the server's order.
std::vector<std::pair<std::string, std::string>>
orderViews(std::vector<std::pair<std::string, std::string>> views) {
    std::vector<std::pair<std::string, std::string>> ordered;
    std::vector<bool> done(views.size());
    auto reads = [&](size_t a, size_t b) {
        return a != b && views[a].second.find(quoteIdentifier(views[b].first)) != std::string::npos;
    };
    while (ordered.size() < views.size()) {
        size_t pick = views.size();
        for (size_t i = 0; i < views.size() && pick == views.size(); ++i) {
            if (done[i])
                continue;
            bool ready = true;
            for (size_t j = 0; j < views.size() && ready; ++j)
                ready = done[j] || !reads(i, j);
            if (ready)
                pick = i;
        }
        if (pick == views.size()) // a cycle can only come from a name inside a text
            pick = static_cast<size_t>(std::find(done.begin(), done.end(), false) - done.begin());
        done[pick] = true;
        ordered.push_back(views[pick]);
    }
    return ordered;
}

void writeRoutines(DumpFile& out, db::Connection& conn, std::string_view list,
                   std::string_view comment, std::string_view kind, std::string_view column,
                   std::string_view what) {
    for (const std::string& name : names(conn, list, "Name")) {
        out.line(text(comment) + commentSafe(name));
        out.line("DROP " + text(kind) + " IF EXISTS " + quoteIdentifier(name) + ";");
        if (auto create = definition(conn, "SHOW CREATE " + text(kind) + " ", name, column, what))
            writeDelimited(out, *create);
        out.line("");
    }
}

} // namespace

QString dumpFileName(const QString& folder, const QDateTime& when) {
    return folder + QStringLiteral("/tav_db_") +
           when.toString(QStringLiteral("dd-MM-yyyy-HH-mm-ss")) + QStringLiteral(".sql");
}

QString missingFolderMessage(const QString& folder) {
    return QStringLiteral("Folder ") + folder + QStringLiteral("\nnie istnieje!");
}

QString dumpFinishedMessage(const QString& fileName) {
    return QStringLiteral("Eksport zakończony: ") + fileName;
}

void dumpDatabase(db::Connection& conn, const QString& fileName, const TableProgress& progress) {
    DumpFile out(fileName);
    out.line(
        kDumpHeaderPrefix +
        QDateTime::currentDateTime().toString(QStringLiteral("d-M-yy hh:mm:ss")).toStdString());
    out.line("SET FOREIGN_KEY_CHECKS=0;");
    out.line("");

    const auto tables = names(conn, "SHOW FULL TABLES WHERE Table_type = \"BASE TABLE\"");
    const int count = static_cast<int>(tables.size());
    if (progress)
        progress(0, count);
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress(i + 1, count);
        writeTable(out, conn, tables[static_cast<size_t>(i)]);
    }

    std::vector<std::pair<std::string, std::string>> views;
    for (const std::string& view : names(conn, "SHOW FULL TABLES WHERE Table_type = \"VIEW\""))
        views.emplace_back(view,
                           definition(conn, "SHOW CREATE VIEW ", view, {}, "widoku").value_or(""));
    for (const auto& [view, create] : orderViews(std::move(views))) {
        out.line("-- Widok: " + commentSafe(view));
        out.line("DROP VIEW IF EXISTS " + quoteIdentifier(view) + ";");
        if (!create.empty())
            out.line(create + ";");
        out.line("");
    }

    const ResultSet triggers = conn.executeDirect("SHOW TRIGGERS");
    for (size_t r = 0; r < triggers.rowCount(); ++r) {
        const std::string name = text(triggers.raw(r, "Trigger"));
        out.line("-- Trigger: " + commentSafe(name));
        out.line("DROP TRIGGER IF EXISTS " + quoteIdentifier(name) + ";");
        writeDelimited(out, "CREATE TRIGGER " + quoteIdentifier(name) + " " +
                                text(triggers.raw(r, "Timing")) + " " +
                                text(triggers.raw(r, "Event")) + " ON " +
                                quoteIdentifier(triggers.raw(r, "Table")) + " FOR EACH ROW " +
                                text(triggers.raw(r, "Statement")));
        out.line("");
    }

    writeRoutines(out, conn, "SHOW PROCEDURE STATUS WHERE Db = DATABASE()",
                  "-- Procedura: ", "PROCEDURE", "Create Procedure", "procedury");
    writeRoutines(out, conn, "SHOW FUNCTION STATUS WHERE Db = DATABASE()",
                  "-- Funkcja: ", "FUNCTION", "Create Function", "funkcji");
    writeRoutines(out, conn, "SHOW EVENTS", "-- Zdarzenie: ", "EVENT", "Create Event", "zdarzenia");

    out.line("SET FOREIGN_KEY_CHECKS=1;");
    out.close();
}

} // namespace tav::backup

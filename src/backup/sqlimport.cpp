/*
 * Runs an SQL dump file against a database connection and reports the outcome as an ImportResult.
 * A file bearing the program's own dump header must also end with its closing line, and this is
 * checked before the log is created or a statement is run. Statements then go one at a time from
 * the StatementReader, through an optional rewrite, to the ImportExecutor, whose finish() must
 * follow the last one. The executor in turn tells the reader how to treat backslashes. Failed
 * statements come back as a status, while file errors during the import are thrown.
 */
#include "sqlimport.h"

#include "dumpformat.h"
#include "importexecutor.h"
#include "savedsession.h"
#include "sqlshape.h"
#include "sqltext.h"
#include "statementreader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tav::backup {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into the argument, so the text passed in must outlive it. The unsigned cast
// matters for Polish letters: their UTF-8 bytes are 0x80 and above, would be negative where char
// is signed, and would be cut off as blanks.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void unreadable(const QString& fileName, const QFile& in) {
    throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                             in.errorString().toStdString());
}

// The last line of the file that holds more than blanks, read from its end.
std::string lastLine(QFile& in, const QString& fileName) {
    constexpr qint64 kBlock = 4096;
    std::string tail;
    // Walks backwards in blocks: a file of 10000 bytes is read from 5904, then from 1808, then
    // from 0. An empty file skips the loop and gives an empty line.
    for (qint64 pos = in.size(); pos > 0;) {
        const qint64 from = std::max<qint64>(0, pos - kBlock);
        if (!in.seek(from))
            unreadable(fileName, in);
        const QByteArray block = in.read(pos - from);
        if (block.size() != pos - from)
            unreadable(fileName, in);
        tail.insert(0, block.constData(), static_cast<size_t>(block.size()));
        pos = from;
        const std::string_view text = trim(tail);
        if (text.empty()) {
            // Nothing but blanks so far, so they are dropped instead of piling up in memory.
            tail.clear();
            continue;
        }
        const size_t feed = text.rfind('\n');
        // Without a line feed the line may have begun in an earlier block, so it is returned only
        // once a feed is found or the start of the file is reached.
        if (feed != std::string_view::npos || pos == 0)
            return std::string(feed == std::string_view::npos ? text : text.substr(feed + 1));
    }
    return {};
}

// A file that starts with our header was written by our dump writer, which
// ends every complete dump with the closing line.
bool ourHeader(QFile& in) {
    const qsizetype prefix = static_cast<qsizetype>(std::strlen(kDumpHeaderPrefix));
    // Reads from the current position, so the file must be freshly opened or rewound, and it
    // leaves the position moved. A file shorter than the prefix gives fewer bytes and fails the
    // comparison.
    std::string head = in.read(kByteOrderMark.size() + prefix).toStdString();
    if (std::string_view(head).starts_with(kByteOrderMark))
        head.erase(0, kByteOrderMark.size());
    return std::string_view(head).starts_with(kDumpHeaderPrefix);
}

} // namespace

QString ImportResult::message() const {
    switch (status) {
    case MissingFile:
        return QStringLiteral("Plik nie istnieje: ") + fileName;
    case Failed:
        // The failing statement comes after the counted ones: with a queryCount of 41 the text
        // names number 42.
        return QStringLiteral("Błąd w zapytaniu nr ") + QString::number(queryCount + 1) +
               QStringLiteral(":\n") + failedStatement + QStringLiteral("\n") + serverError +
               QStringLiteral("\nSzczegóły zapisano do: ") + logFileName;
    case Incomplete:
        return QStringLiteral("Kopia jest niekompletna (urwana przed końcem): ") + fileName +
               QStringLiteral("\nNie wczytano żadnych danych.");
    case Stopped:
        return QStringLiteral("Import przerwany. Wykonano ") + QString::number(queryCount) +
               QStringLiteral(" pierwszych zapytań pliku, każda tabela ma swoje indeksy; "
                              "dalszych zapytań nie wykonano.\nAby mieć wszystkie dane, "
                              "wczytaj kopię ponownie.");
    case Done:
        break;
    }
    return QStringLiteral("Import zakończony. Wykonano ") + QString::number(queryCount) +
           QStringLiteral(" zapytań.\nSzczegóły: ") + logFileName;
}

QString importLogFileName(const QString& dumpFile) {
    const qsizetype slash = dumpFile.lastIndexOf(u'/');
    const qsizetype dot = dumpFile.lastIndexOf(u'.');
    // A dot counts only after the last slash, so "/a/x.sql" gives "/a/x.import_log.txt", while
    // "/a.b/dump" keeps its whole name and gives "/a.b/dump.import_log.txt".
    const QString stem = dot > slash ? dumpFile.left(dot) : dumpFile;
    return stem + QStringLiteral(".import_log.txt");
}

ImportResult importDump(db::Connection& conn, const QString& fileName,
                        const ImportProgress& progress, std::stop_token stop) {
    // The empty rewrite makes every statement run as it was read.
    return importDump(conn, fileName, progress, std::move(stop), {});
}

bool isCutOffDump(const QString& fileName) {
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return false; // the import itself says why it cannot read it
    // Only a file with our header can be called cut off; for other files the last line is not even
    // read. A read error in lastLine is thrown to the caller.
    return ourHeader(in) && trim(lastLine(in, fileName)) != kDumpClosingLine;
}

ImportResult importDump(db::Connection& conn, const QString& fileName,
                        const ImportProgress& progress, std::stop_token stop,
                        const StatementRewrite& rewrite) {
    ImportResult result;
    result.fileName = fileName;
    result.logFileName = importLogFileName(fileName);
    // A folder of that name also counts as missing.
    if (!QFileInfo(fileName).isFile()) {
        result.status = ImportResult::MissingFile;
        return result;
    }

    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Nie można otworzyć pliku " + fileName.toStdString() + ": " +
                                 in.errorString().toStdString());
    const bool ours = ourHeader(in);
    // Returning here leaves the log of an earlier import untouched, since opening it below empties
    // it.
    if (ours && trim(lastLine(in, fileName)) != kDumpClosingLine) {
        result.status = ImportResult::Incomplete;
        return result;
    }
    QFile log(result.logFileName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Nie można utworzyć pliku " + result.logFileName.toStdString() +
                                 ": " + log.errorString().toStdString());

    // The header and last line checks have moved the read position.
    if (!in.seek(0))
        unreadable(fileName, in);
    // A byte order mark would hide the first line's comment.
    const qint64 skipped =
        in.peek(kByteOrderMark.size()).toStdString() == kByteOrderMark ? kByteOrderMark.size() : 0;
    // The reader starts after the mark, so its offsets need skipped added to become file
    // positions: offset 500 is byte 503 in a file with a mark.
    if (skipped != 0)
        in.read(skipped);
    const qint64 total = in.size();
    StatementReader reader(in, [&](qint64 bytesRead) {
        if (progress)
            progress(skipped + bytesRead, total);
    });
    // Declared before the executor, so it is destroyed after it, also when an exception leaves the
    // function.
    const SavedSession session(conn,
                               {"time_zone", "sql_mode", "foreign_key_checks", "unique_checks",
                                "character_set_client", "character_set_connection",
                                "character_set_results", "collation_connection", "autocommit"});
    ImportExecutor executor(conn, ours);
    // The reader needs this to see where a string ends: 'a\' is a complete string only when
    // backslashes are ordinary characters.
    reader.setBackslashEscapes(executor.backslashEscapes());

    bool ok = true;
    bool stopped = false;
    std::string rewritten;
    for (std::string_view statement; ok;) {
        // Between statements: what was read runs to its end below, so the
        // database holds exactly the statements before the stop.
        if (stop.stop_requested()) {
            // Leaves the loop with ok still true, so finish() below still runs.
            stopped = true;
            break;
        }
        bool more = false;
        try {
            more = reader.next(statement);
        } catch (const std::runtime_error&) {
            // The statements read so far run and the indexes come back first;
            // a failure of that is part of the story.
            const bool finished = executor.finish();
            std::string text = "Nie można odczytać pliku " + fileName.toStdString() + ": " +
                               in.errorString().toStdString();
            if (!finished)
                text += "\n" + executor.error();
            throw std::runtime_error(text);
        }
        if (!more)
            break;
        // A fresh table's rows may be read again from their first one.
        if (!executor.freshTable().empty() && executor.freshRowsWaiting() == 0)
            executor.rowsFrom(fileName, reader.statementStartsLine() && reader.delimiter() == ";"
                                            ? skipped + reader.statementOffset()
                                            : -1);
        // The rewrite gets the statement's position in the file and a buffer that outlives the
        // loop body, so a view into that buffer stays valid while the executor is fed.
        const std::optional<std::string_view> toRun =
            rewrite ? rewrite(statement, skipped + reader.statementOffset(), rewritten) : statement;
        // No value from the rewrite ends the import like a stop request, and the statement at hand
        // is not run.
        if (!toRun) {
            stopped = true;
            break;
        }
        ok = executor.feed(*toRun);
        // The statement just fed may have changed sql_mode, so the setting is passed on again
        // before the next one is read.
        reader.setBackslashEscapes(executor.backslashEscapes());
    }
    // Needed after a stop too, but skipped once a statement has failed. It can fail itself, and
    // the import then ends as Failed even if a stop was asked for.
    if (ok)
        ok = executor.finish();
    const std::string failedStatement = executor.failedStatement();
    const std::string error = executor.error();
    // Taken after finish(), which may still run waiting statements.
    result.queryCount = executor.executed();
    if (ok && stopped)
        result.status = ImportResult::Stopped;
    if (!ok) {
        std::string lines = "✗ BŁĄD: " + error + "\n";
        lines += failedStatement;
        lines += "\n---\n";
        log.write(lines.data(), static_cast<qint64>(lines.size()));
        result.status = ImportResult::Failed;
        result.failedStatement = QString::fromStdString(failedStatement);
        result.serverError = QString::fromStdString(error);
    }
    // Also called after a failure or a stop, so a full count means the work has ended, not that it
    // succeeded.
    if (progress)
        progress(total, total);
    log.close();
    return result;
}

} // namespace tav::backup

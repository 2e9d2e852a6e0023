#include "importexecutor.h"
#include "scopeexit.h"

#include "sqlshape.h"
#include "sqltext.h"
#include "statementreader.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tav::backup {

namespace {

// A batch is one round trip and, for transactional tables, one transaction.
constexpr size_t kBatchStatements = 20000;
constexpr size_t kBatchBytes = 4 << 20;
// Room in a packet for the statements around the batch and the packet header.
constexpr size_t kPacketMargin = 1024;

constexpr unsigned kParseError = 1064; // ER_PARSE_ERROR
constexpr unsigned kEmptyQuery = 1065; // ER_EMPTY_QUERY

// From the server's own SHOW CREATE TABLE of an InnoDB table: the statements
// that drop and give back its ordinary indexes, in their order. Nothing for
// a table whose indexes another definition may lean on (foreign keys),
// whose order among other kinds of index could change, or whose storage is
// out of the ordinary.
bool ordinaryKeys(const std::string& table, std::string_view create, std::string& drop,
                  std::string& add) {
    for (std::string_view word : {"FOREIGN KEY", "FULLTEXT", "SPATIAL", "VECTOR", "PARTITION",
                                  "SYSTEM VERSIONING", "REFERENCES"})
        if (create.find(word) != std::string_view::npos)
            return false;
    const size_t close = create.rfind("\n)");
    const size_t closeLine = create.rfind("\n) ENGINE=InnoDB");
    if (close == std::string_view::npos || close != closeLine)
        return false;
    const std::string prefix = "ALTER TABLE " + quoteIdentifier(table) + ' ';
    for (size_t from = 0; from < close;) {
        size_t end = create.find('\n', from);
        std::string_view line = create.substr(from, end - from);
        from = end + 1;
        if (!line.starts_with("  KEY `"))
            continue;
        line.remove_prefix(2);
        if (line.ends_with(','))
            line.remove_suffix(1);
        size_t i = 4;
        if (!skipQuoted(line, i, false))
            return false;
        drop += (drop.empty() ? prefix : std::string(", ")) + "DROP KEY ";
        drop += line.substr(4, i - 3);
        add += (add.empty() ? prefix : std::string(", ")) + "ADD ";
        add += line;
    }
    return !drop.empty();
}

} // namespace

ImportExecutor::ImportExecutor(db::Connection& conn, bool deferKeys)
    : conn_(conn), escapes_(conn.sessionState().backslashEscapes), mayDeferKeys_(deferKeys) {
    pending_.reserve(kBatchBytes + 64 * 1024);
}

ImportExecutor::~ImportExecutor() {
    // A run ended by an unreadable file still leaves every table whole, with
    // the rows read before.
    try {
        session();
    } catch (...) {
    }
    // The statement must end before its thread can be waited for.
    if (whole_.open)
        whole_.stream->close();
    try {
        restoreKeys();
    } catch (...) {
    }
}

db::Connection& ImportExecutor::session() {
    settle();
    endWholeTable();
    if (loadSession_) {
        loadSession_ = false;
        try {
            conn_.executeDirect("SET autocommit=1");
        } catch (const db::DbError&) {
            // A lost session: the next statement says so.
        }
    }
    return conn_;
}

// Waits for the LOAD DATA in flight. Rows the server did not keep as they
// were run again as the INSERTs they came as, before anything after them.
void ImportExecutor::settle() {
    if (!flight_.kept.valid())
        return;
    const bool kept = flight_.kept.get();
    escapes_ = conn_.sessionState().backslashEscapes;
    if (kept) {
        executed_ += static_cast<long long>(flight_.parts.size());
        return;
    }
    std::swap(pending_, flight_.text);
    std::swap(parts_, flight_.parts);
    std::swap(pendingText_, flight_.pendingText);
    const bool transactional = std::exchange(pendingTransactional_, true);
    mayLoad_ = false;
    if (!runBatch())
        failed_ = true;
    mayLoad_ = true;
    pendingTransactional_ = transactional;
    std::swap(pending_, flight_.text);
    std::swap(parts_, flight_.parts);
    std::swap(pendingText_, flight_.pendingText);
}

void ImportExecutor::rowsFrom(const QString& fileName, qint64 offset) {
    rowsFile_ = fileName;
    rowsOffset_ = offset;
}

// Starts the LOAD DATA that takes the fresh table's rows from the batch
// readied now on; false when it cannot start.
bool ImportExecutor::openWholeTable(const std::string& table) {
    if (!loadSession_) {
        try {
            conn_.executeDirect("SET autocommit=0");
        } catch (const db::DbError&) {
            return false;
        }
        loadSession_ = true;
    }
    WholeTable whole;
    whole.table = table;
    whole.fileName = rowsFile_;
    whole.offset = batchOffset_;
    whole.stream = std::make_unique<RowStream>();
    RowStream* stream = whole.stream.get();
    try {
        whole.stored = std::async(std::launch::async, [this, stream, sql = loadSql_] {
            const ScopeExit ended{[stream] { stream->stopReading(); }};
            return conn_.loadLocal(sql, [stream](char* buffer, size_t length) {
                return stream->read(buffer, length);
            });
        });
    } catch (const std::system_error&) {
        return false; // no thread to spare: batch by batch
    }
    whole.open = true;
    whole_ = std::move(whole);
    return true;
}

void ImportExecutor::sendToWholeTable() {
    whole_.statements += static_cast<long long>(parts_.size());
    whole_.rows += loadRows_;
    whole_.stream->push(std::move(loadText_));
    loadText_ = std::string();
}

// Ends the fresh table's LOAD DATA and commits its rows, when the server
// stored every one with no warning; otherwise they run again from the file.
void ImportExecutor::endWholeTable() {
    if (!whole_.open)
        return;
    whole_.stream->close();
    bool kept = false;
    try {
        const db::Connection::LoadOutcome out = whole_.stored.get();
        kept = out.rows == whole_.rows && out.warnings == 0;
    } catch (const db::DbError&) {
        // Not allowed on this server, or not now: the INSERTs will tell.
        loadRefused_ = true;
    }
    try {
        conn_.executeDirect(kept ? "COMMIT" : "ROLLBACK");
    } catch (const db::DbError&) {
        kept = false;
    }
    if (kept) {
        executed_ += whole_.statements;
        whole_ = {};
        return;
    }
    runAgainFromFile(whole_.statements);
}

// The fresh table's rows sent so far, read again from the file, run as they
// would without the one LOAD DATA, which was rolled back.
void ImportExecutor::runAgainFromFile(long long statements) {
    const WholeTable whole = std::exchange(whole_, {});
    if (std::exchange(loadSession_, false)) {
        try {
            conn_.executeDirect("SET autocommit=1");
        } catch (const db::DbError&) {
        }
    }
    QFile in(whole.fileName);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(whole.offset))
        throw std::runtime_error("Nie można odczytać pliku " + whole.fileName.toStdString() + ": " +
                                 in.errorString().toStdString());
    StatementReader reader(in);
    reader.setBackslashEscapes(escapes_);
    // One statement at a time, as the file would run without any of this.
    std::string_view statement;
    for (long long i = 0; i < statements; ++i) {
        if (!reader.next(statement))
            throw std::runtime_error("Plik " + whole.fileName.toStdString() +
                                     " zmienił się w trakcie importu");
        try {
            conn_.executeDirect(statement);
        } catch (const db::DbError& e) {
            failed_ = true;
            fail(statement, e.what());
            return;
        }
        ++executed_;
    }
}

bool ImportExecutor::feed(std::string_view sql) {
    if (!failed_ && feedStatement(sql))
        return true;
    return stop();
}

// The run ends here; every table keeps its indexes.
bool ImportExecutor::stop() {
    failed_ = true;
    restoreKeys();
    return false;
}

bool ImportExecutor::feedStatement(std::string_view sql) {
    const bool backslashEscapes = escapes_;
    const qint64 offset = std::exchange(rowsOffset_, -1);
    // Rows of literal values are one statement by themselves (no delimiter,
    // comment or other quote can hide among them); anything else is checked.
    const InsertShape shape = insertShape(sql);
    const Table* target = nullptr;
    size_t values = 0;
    if (shape.values != 0) {
        target = &table(shape.table);
        if (target->transactional &&
            literalRows(sql, shape.values, backslashEscapes, target->autoIncrement))
            values = shape.values;
    }
    if (values == 0 && !batchable(sql, backslashEscapes)) {
        if (!flush() || !restoreKeys())
            return false;
        // Anything but a SET may change tables and triggers; a SET may change
        // the character set.
        if (!startsWithWord(sql, "SET"))
            tables_.clear();
        loadCharset_.clear();
        if (!runAlone(sql))
            return false;
        freshTable_ = mayDeferKeys_ ? createdTable(sql) : std::string();
        if (!freshTable_.empty()) {
            freshCreate_.assign(sql);
            freshCreateAt_ = executed_ - 1;
        }
        return true;
    }
    if (!deferredTable_.empty() && shape.table != deferredTable_ && (!flush() || !restoreKeys()))
        return false;
    if (!target && !shape.table.empty())
        target = &table(shape.table);
    const bool transactional = target && target->transactional;

    bool joins = values != 0 && !parts_.empty() && parts_.back().values == values &&
                 part(parts_.size() - 1).substr(0, values) == sql.substr(0, values);
    const size_t cost = joins ? sql.size() - values + 1 : sql.size() + 2;
    const bool full = parts_.size() >= kBatchStatements || pendingText_ + cost > batchLimit();
    if (!parts_.empty() && (transactional != pendingTransactional_ || full)) {
        // A first batch that is full: a big table is on its way in.
        if (full && pendingFresh_ && shape.table == freshTable_)
            deferKeys(freshTable_);
        if (!flush())
            return false;
        joins = false;
    }
    if (parts_.empty()) {
        pendingTransactional_ = transactional;
        pendingText_ = 0;
        pendingFresh_ = transactional && !freshTable_.empty() && shape.table == freshTable_;
        pendingLiteral_ = true;
        batchOffset_ = pendingFresh_ && values != 0 ? offset : -1;
    } else if (shape.table != freshTable_) {
        pendingFresh_ = false;
    }
    pendingLiteral_ = pendingLiteral_ && values != 0;
    parts_.push_back({pending_.size(), sql.size(), values, joins});
    pendingText_ += joins ? cost : sql.size() + 2;
    pending_ += sql;
    return true;
}

size_t ImportExecutor::freshRowsWaiting() const {
    if (!pendingFresh_ || !pendingLiteral_ || freshTable_.empty())
        return 0;
    return parts_.size();
}

bool ImportExecutor::finish() {
    if (!failed_ && flush()) {
        session();
        if (!failed_ && restoreKeys())
            return true;
    }
    return stop();
}

void ImportExecutor::deferKeys(const std::string& name) {
    // The ALTERs would commit a transaction of the dump's own.
    db::Connection& conn = session();
    const db::Connection::SessionState state = conn.sessionState();
    if (failed_ || !state.autocommit || state.inTransaction)
        return;
    std::string drop, add;
    try {
        const std::string table = quoteIdentifier(name);
        if (conn.query("SELECT 1 FROM " + table + " LIMIT 1").rowCount() != 0)
            return;
        const std::string create =
            conn.query("SHOW CREATE TABLE " + table).text(0, 1).toStdString();
        if (!ordinaryKeys(name, create, drop, add))
            return;
        conn.executeDirect(drop);
    } catch (const db::DbError&) {
        return;
    }
    deferredTable_ = name;
    restoreSql_ = std::move(add);
    deferredCreate_ = freshCreate_;
    deferredCreateAt_ = freshCreateAt_;
}

// No run ends with a table lacking the indexes its CREATE TABLE gave it.
// Should they not build again, the table goes too and the report names its
// CREATE TABLE: the database then holds exactly the statements before it.
bool ImportExecutor::restoreKeys() {
    if (deferredTable_.empty())
        return true;
    const std::string table = std::exchange(deferredTable_, {});
    std::string error;
    try {
        session().executeDirect(restoreSql_);
        return true;
    } catch (const db::DbError& e) {
        error = "Nie udało się odbudować indeksów tabeli " + table + " po wczytaniu jej wierszy (" +
                e.what() + ")";
    }
    try {
        conn_.executeDirect("DROP TABLE IF EXISTS " + quoteIdentifier(table));
        error += "; tabelę usunięto, baza zawiera zapytania sprzed tego";
    } catch (const db::DbError& e) {
        error += "; tabeli nie udało się też usunąć (" + std::string(e.what()) +
                 "): może zostać bez indeksów. Wczytaj kopię ponownie, gdy serwer będzie dostępny";
    }
    failed_ = true;
    executed_ = deferredCreateAt_;
    fail(deferredCreate_, error);
    return false;
}

std::string_view ImportExecutor::part(size_t i) const {
    return std::string_view(pending_).substr(parts_[i].offset, parts_[i].length);
}

// A failing INSERT of several rows, or a batch in a transaction, must leave
// nothing behind so that its statements can run again one by one: only
// tables of a transactional engine, and without triggers that might write
// elsewhere.
const ImportExecutor::Table& ImportExecutor::table(const std::string& name) {
    if (auto known = tables_.find(name); known != tables_.end())
        return known->second;
    Table t;
    try {
        const db::Params params{{"t", QString::fromStdString(name)}};
        const db::ResultSet rs =
            session().query("SELECT t.ENGINE, (SELECT COUNT(*) FROM information_schema.TRIGGERS g "
                            "WHERE g.EVENT_OBJECT_SCHEMA = t.TABLE_SCHEMA AND g.EVENT_OBJECT_TABLE "
                            "= t.TABLE_NAME) "
                            "FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() "
                            "AND t.TABLE_NAME = :t AND t.TABLE_TYPE = 'BASE TABLE'",
                            params);
        t.transactional = rs.rowCount() == 1 &&
                          rs.text(0, 0).compare("InnoDB", Qt::CaseInsensitive) == 0 &&
                          rs.integer(0, 1) == 0;
        // The place of the AUTO_INCREMENT column among the columns a VALUES
        // row fills (invisible ones are left out); unknown when it is invisible.
        const db::ResultSet columns = session().query(
            "SELECT EXTRA, DATA_TYPE FROM information_schema.COLUMNS WHERE "
            "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t ORDER BY ORDINAL_POSITION",
            params);
        int visible = 0;
        t.loadable = t.transactional && columns.rowCount() > 0;
        for (size_t r = 0; r < columns.rowCount(); ++r) {
            const QString extra = columns.text(r, 0).toLower();
            const bool invisible = extra.contains(QStringLiteral("invisible"));
            if (extra.contains(QStringLiteral("auto_increment")))
                t.autoIncrement = invisible ? -2 : visible;
            if (!invisible)
                ++visible;
            // LOAD DATA would fill these differently from VALUES.
            if (invisible || extra.contains(QStringLiteral("generated")))
                t.loadable = false;
            static const QStringList kNumeric{
                QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
                QStringLiteral("int"),     QStringLiteral("bigint"),   QStringLiteral("decimal"),
                QStringLiteral("float"),   QStringLiteral("double")};
            t.numeric.push_back(kNumeric.contains(columns.text(r, 1).toLower()));
        }
    } catch (const db::DbError&) {
        t = Table{};
    }
    return tables_.emplace(name, t).first->second;
}

size_t ImportExecutor::batchLimit() {
    if (limit_ == 0) {
        size_t packet = kBatchBytes;
        try {
            packet =
                static_cast<size_t>(session().query("SELECT @@max_allowed_packet").integer(0, 0));
        } catch (const db::DbError&) {
        }
        limit_ =
            std::min(kBatchBytes, packet > 2 * kPacketMargin ? packet - kPacketMargin : packet / 2);
    }
    return limit_;
}

bool ImportExecutor::runAlone(std::string_view sql) {
    db::Connection& conn = session();
    if (failed_)
        return false;
    try {
        conn.executeDirect(sql);
        escapes_ = conn.sessionState().backslashEscapes;
    } catch (const db::DbError& e) {
        // A statement that is wholly a comment for newer servers ("/*!99999 …*/").
        if (e.code() != kEmptyQuery) {
            fail(sql, e.what());
            return false;
        }
    }
    ++executed_;
    return true;
}

// For the bookkeeping around a batch: its outcome shows in what follows.
bool ImportExecutor::quietly(std::string_view sql) {
    try {
        session().executeDirect(sql);
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

bool ImportExecutor::runEach(size_t from) {
    for (size_t i = from; i < parts_.size(); ++i)
        if (!runAlone(part(i)))
            return false;
    return true;
}

bool ImportExecutor::flush() {
    bool ok = true;
    if (!parts_.empty())
        freshTable_.clear();
    if (parts_.size() == 1)
        ok = runAlone(part(0));
    else if (!parts_.empty())
        ok = runBatch();
    pending_.clear();
    parts_.clear();
    pendingText_ = 0;
    batchOffset_ = -1;
    return ok;
}

// A LOAD DATA in flight ends with no transaction, and auto-commit back on
// for anything but the next LOAD DATA, and so does running its rows again;
// this keeps the import reading meanwhile.
bool ImportExecutor::outsideTransaction() {
    if (flight_.kept.valid() || whole_.open)
        return true;
    const db::Connection::SessionState state = session().sessionState();
    return state.autocommit && !state.inTransaction;
}

// A batch of one INSERT's rows for a transactional table, outside a
// transaction of the dump's own, goes as LOAD DATA: into the fresh table's
// one open load, or as a load of its own. The batch's outcome when it went
// so; nullopt when it goes as statements.
std::optional<bool> ImportExecutor::loadBatch() {
    if (!mayLoad_ || loadRefused_ || parts_[0].values == 0 ||
        !std::all_of(parts_.begin() + 1, parts_.end(),
                     [](const Part& p) { return p.joinsPrevious; }) ||
        !prepareLoad())
        return std::nullopt;
    settle();
    const std::string table = insertShape(part(0)).table;
    if (whole_.open && whole_.table != table)
        endWholeTable();
    if (failed_)
        return false;
    if (whole_.open ||
        (!loadRefused_ && pendingFresh_ && batchOffset_ >= 0 && openWholeTable(table))) {
        sendToWholeTable();
        return true;
    }
    if (!loadRefused_) {
        launchLoad();
        return true;
    }
    return std::nullopt;
}

// The batch's statements as one text, and in units where each begins and
// ends among parts_.
std::string ImportExecutor::batchText(bool wrap, std::vector<Unit>& units) const {
    std::string text;
    text.reserve(pendingText_ + 32);
    // Auto-commit off rather than START TRANSACTION, which would end a LOCK
    // TABLES of the dump.
    if (wrap)
        text += "SET autocommit=0;\n";
    for (size_t i = 0; i < parts_.size(); ++i) {
        // Rows share an INSERT only where the batch can be undone: inside a
        // transaction of the dump's own, a shared INSERT's warnings could
        // not be taken back.
        if (wrap && parts_[i].joinsPrevious && !units.empty()) {
            text += ',';
            text += part(i).substr(parts_[i].values);
            units.back().end = i + 1;
            continue;
        }
        if (!units.empty())
            text += ";\n";
        text += part(i);
        units.push_back({i, i + 1});
    }
    return text;
}

bool ImportExecutor::runBatch() {
    // Inside a transaction of the dump's own (or with auto-commit off) the
    // statements simply join it; otherwise a batch for transactional tables
    // becomes one.
    const bool wrap = pendingTransactional_ && outsideTransaction();
    if (wrap)
        if (const std::optional<bool> loaded = loadBatch())
            return *loaded;
    db::Connection& conn = session();
    if (failed_)
        return false;
    std::vector<Unit> units;
    const std::string text = batchText(wrap, units);

    const size_t first = wrap ? 1 : 0;
    // An INSERT of several rows turns into warnings what one row alone is
    // refused for (a NULL for a NOT NULL column outside strict mode): a
    // shared INSERT that warned is undone and its rows run one by one, so
    // that the statement the server refuses fails as it would alone.
    auto sharedInsertWarned = [&](const db::Connection::BatchOutcome& outcome, size_t before) {
        for (size_t u = 0; u < units.size() && first + u < before; ++u)
            if (outcome.firstWarning && first + u >= *outcome.firstWarning &&
                units[u].end - units[u].first > 1)
                return true;
        return false;
    };
    auto undoAndRunEach = [&] {
        quietly("ROLLBACK");
        quietly("SET autocommit=1");
        return runEach(0);
    };

    const db::Connection::BatchOutcome outcome = conn.executeBatch(text);
    escapes_ = conn.sessionState().backslashEscapes;
    if (!outcome.error) {
        if (wrap) {
            if (sharedInsertWarned(outcome, outcome.completed))
                return undoAndRunEach();
            const db::Connection::BatchOutcome commit =
                conn.executeBatch("COMMIT;\nSET autocommit=1");
            if (commit.error) {
                if (commit.completed == 0) // the COMMIT: the batch may be gone
                    return undoAndRunEach();
                quietly("SET autocommit=1");
            }
        }
        executed_ += static_cast<long long>(parts_.size());
        return true;
    }
    if (outcome.completed < first) // nothing ran
        return runEach(0);
    const Unit& failed = units[outcome.completed - first];
    const unsigned code = outcome.error->code();
    if (wrap) {
        // A deadlock undoes the statements before it too; other failures
        // undo just the failing statement. The server knows which happened.
        bool survived = false;
        try {
            survived = conn.query("SELECT @@in_transaction").integer(0, 0) == 1;
        } catch (const db::DbError&) {
        }
        if (!survived || sharedInsertWarned(outcome, outcome.completed) || !quietly("COMMIT"))
            return undoAndRunEach();
        quietly("SET autocommit=1");
    }
    executed_ += static_cast<long long>(failed.first);
    // Shared rows were undone as one statement; one by one, the failing
    // statement gets its own message. So does a syntax error, which would
    // otherwise quote the statements after it too.
    if (failed.end - failed.first > 1 || code == kParseError)
        return runEach(failed.first);
    fail(part(failed.first), outcome.error->what());
    return false;
}

// Readies the batch as LOAD DATA input; false when its rows may not travel so.
bool ImportExecutor::prepareLoad() {
    const std::string name = insertShape(part(0)).table;
    const Table& target = table(name);
    if (!target.loadable)
        return false;
    if (loadCharset_.empty()) {
        // VALUES texts are read in the connection's character set: the
        // client's must be the same, and one whose characters never hold the
        // bytes of a tab, line feed or backslash.
        loadCharset_ = "-";
        try {
            const db::ResultSet rs =
                session().query("SELECT @@character_set_client, @@character_set_connection");
            const QString client = rs.text(0, 0);
            static const QStringList kSafe{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb3"),
                                           QStringLiteral("utf8"),    QStringLiteral("latin1"),
                                           QStringLiteral("ascii"),   QStringLiteral("binary")};
            if (client == rs.text(0, 1) && kSafe.contains(client))
                loadCharset_ = client.toStdString();
        } catch (const db::DbError&) {
        }
    }
    if (loadCharset_ == "-")
        return false;
    loadText_.clear();
    loadRows_ = 0;
    for (size_t i = 0; i < parts_.size(); ++i)
        if (!tsvRows(part(i), parts_[i].values, escapes_, target.numeric, loadText_, loadRows_))
            return false;
    loadSql_ = "LOAD DATA LOCAL INFILE 'tavola' INTO TABLE " + quoteIdentifier(name) +
               " CHARACTER SET " + loadCharset_ +
               " FIELDS TERMINATED BY X'09' ESCAPED BY X'5C' LINES TERMINATED BY X'0A'";
    return true;
}

// Sends the readied batch; the server stores it while the import reads on.
// Its statements stay at hand until settle() knows it was kept.
void ImportExecutor::launchLoad() {
    std::swap(pending_, flight_.text);
    std::swap(parts_, flight_.parts);
    flight_.pendingText = pendingText_;
    std::swap(loadText_, flight_.load);
    try {
        flight_.kept = std::async(std::launch::async, &ImportExecutor::loadInFlight, this, loadSql_,
                                  loadRows_);
    } catch (const std::system_error&) {
        // No thread to spare: the batch is stored when it is waited for.
        flight_.kept = std::async(std::launch::deferred, &ImportExecutor::loadInFlight, this,
                                  loadSql_, loadRows_);
    }
}

// On the flight's own thread, with the session to itself: true when LOAD
// DATA stored and committed every row, with no warning; otherwise nothing
// of it is left.
bool ImportExecutor::loadInFlight(const std::string& sql, size_t rows) {
    auto run = [this](std::string_view statement) {
        try {
            conn_.executeDirect(statement);
            return true;
        } catch (const db::DbError&) {
            return false;
        }
    };
    // Auto-commit stays off from one batch to the next: a round trip less
    // each; session() turns it back on.
    if (!loadSession_) {
        if (!run("SET autocommit=0"))
            return false;
        loadSession_ = true;
    }
    try {
        const db::Connection::LoadOutcome out = conn_.loadLocal(sql, flight_.load);
        if (out.rows == rows && out.warnings == 0 && run("COMMIT"))
            return true;
    } catch (const db::DbError&) {
        // Not allowed on this server, or not now: the INSERTs will tell.
        loadRefused_ = true;
    }
    run("ROLLBACK");
    return false;
}

void ImportExecutor::fail(std::string_view sql, const std::string& error) {
    failedStatement_.assign(sql);
    error_ = error;
}

} // namespace tav::backup

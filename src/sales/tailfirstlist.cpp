#include "tailfirstlist.h"

#include "asynctask.h"
#include "dberror.h"

#include <mysql.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tav::sales {

namespace {

// Puts the rows of the list's statement straight into the list's layout, each
// keyed column put in by key as its row passes, with room for the rows shown:
// the rows are never held twice (the statement's and the list's) on the way.
class MergedRows : public db::RowSink {
public:
    MergedRows(const RowsBefore& rest, const std::vector<db::ResultSet>& keyed,
               const db::ResultSet& shown)
        : rest_(rest), keyed_(keyed), shown_(shown), all_(shown.columns()),
          keyedAt_(shown.columnCount(), -1), next_(keyed.size(), 0) {
        for (size_t k = 0; k < rest.keyed.size(); ++k) {
            if (rest.keyed[k].position >= keyedAt_.size())
                throw db::DbError("Kolumna spoza listy");
            keyedAt_[rest.keyed[k].position] = int(k);
        }
    }

    void begin(const std::vector<db::Column>& columns, size_t rows, size_t bytes) override {
        if (columns.size() + rest_.keyed.size() != all_.columnCount())
            throw db::DbError("Części listy mają inne kolumny niż lista");
        // A keyed column is put in when its place comes, so its row's key
        // must have come before it.
        keyColumn_ = rest_.keyed.empty() ? 0 : db::ResultSet(columns).column(rest_.key);
        for (size_t c = 0, from = 0; c < keyedAt_.size(); ++c) {
            if (keyedAt_[c] < 0)
                ++from;
            else if (from <= keyColumn_)
                throw db::DbError("Kolumna klucza listy musi poprzedzać kolumny wstawiane");
        }
        if (rows == 0) {
            // Streamed: the keyed statements' rows tell roughly how many
            // rows come, the rows shown how long they are. Room asked for
            // and not used costs address space, not memory; room missing
            // costs a copy of what was read.
            for (const db::ResultSet& values : keyed_)
                rows = std::max(rows, values.rowCount());
            rows += rows / 8;
            if (shown_.rowCount() > 0)
                bytes = (shown_.textBytes() / shown_.rowCount() + 1) * rows;
            bytes += bytes / 8;
        }
        for (const db::ResultSet& values : keyed_)
            bytes += values.textBytes();
        all_.reserve(rows + shown_.rowCount(), bytes + shown_.textBytes());
    }
    void cell(std::string_view value) override {
        if (!rest_.keyed.empty() && from_ == keyColumn_ &&
            std::from_chars(value.data(), value.data() + value.size(), key_).ec != std::errc())
            throw db::DbError("Klucz listy nie jest liczbą");
        all_.pushCell(value);
        passed();
    }
    void null() override {
        all_.pushNull();
        passed();
    }

    db::ResultSet take() { return std::move(all_); }

private:
    // One of the statement's cells is in; the keyed ones after it follow.
    void passed() {
        ++from_;
        for (++at_; at_ < keyedAt_.size() && keyedAt_[at_] >= 0; ++at_)
            putKeyed(size_t(keyedAt_[at_]));
        if (at_ == keyedAt_.size())
            at_ = from_ = 0;
    }
    void putKeyed(size_t k) {
        const db::ResultSet& values = keyed_[k];
        size_t& at = next_[k];
        while (at < values.rowCount() && values.integer(at, 0) < key_)
            ++at;
        if (at < values.rowCount() && values.integer(at, 0) == key_) {
            if (values.isNull(at, 1))
                all_.pushNull();
            else
                all_.pushCell(values.raw(at, 1));
        } else {
            all_.pushCell(rest_.keyed[k].absent);
        }
    }

    const RowsBefore& rest_;
    const std::vector<db::ResultSet>& keyed_;
    const db::ResultSet& shown_;
    db::ResultSet all_;
    std::vector<int> keyedAt_; // which keyed column, if any, fills each column of the list
    std::vector<size_t> next_; // per keyed column, its rows not yet passed
    size_t keyColumn_ = 0;     // among the statement's columns
    size_t from_ = 0;          // the statement's next column
    size_t at_ = 0;            // the list's next column
    qint64 key_ = 0;           // of the row being read
};

} // namespace

db::ResultSet readRowsBefore(db::Connection& session, const RowsBefore& rest, db::Params params,
                             qint64 before, const db::ResultSet& shown) {
    params.insert(QStringLiteral("before"), before);
    std::vector<db::ResultSet> keyed;
    keyed.reserve(rest.keyed.size());
    for (const KeyedColumn& k : rest.keyed)
        keyed.push_back(session.query(k.sql, params));
    MergedRows rows(rest, keyed, shown);
    session.query(rest.sql, params, rows);
    return rows.take();
}

// One reading of the rows before the tail, shared by the list and the
// thread that reads; the list drops its share when it cancels.
struct TailFirstList::Reading {
    db::ConnectionSettings settings;
    RowsBefore rest;
    db::Params params;
    qint64 before = 0;
    db::ResultSet shown;  // the tail, for its columns and the room it needs
    bool started = false; // GUI thread only

    std::mutex mutex;
    std::condition_variable over;
    bool cancelled = false;
    bool done = false;
    int socket = -1; // of the session while it reads
    std::optional<db::ResultSet> rows;
    std::exception_ptr error;
};

TailFirstList::TailFirstList(db::DataSet& list, QString tailSql, RowsBefore rest, QObject* parent)
    : QObject(parent), list_(list), tailSql_(std::move(tailSql)), rest_(std::move(rest)) {
    connect(&list_, &db::DataSet::rowsReset, this, [this] {
        if (!list_.active())
            cancel();
    });
}

TailFirstList::~TailFirstList() {
    cancel();
}

void TailFirstList::open(int rows) {
    cancel();
    list_.close();
    if (!list_.connection())
        throw db::DbError("Zbiór danych " + list_.objectName().toStdString() +
                          " nie ma połączenia");
    db::Params params = list_.params();
    params.insert(QStringLiteral("rows"), rows);
    db::ResultSet tail = list_.connection()->query(tailSql_.toStdString(), params);
    if (rows > 0 && tail.rowCount() >= size_t(rows)) {
        auto reading = std::make_shared<Reading>();
        reading->settings = list_.connection()->settings();
        reading->rest = rest_;
        reading->params = list_.params();
        reading->before = tail.integer(0, tail.column(rest_.key));
        reading->shown = tail;
        reading_ = reading;
        QMetaObject::invokeMethod(
            this,
            [this, reading] {
                if (reading == reading_ && !reading->started)
                    start(reading);
            },
            Qt::QueuedConnection);
    }
    list_.openWith(std::move(tail));
}

void TailFirstList::start(const std::shared_ptr<Reading>& reading) {
    reading->started = true;
    ui::runThenCallback<bool>(
        this,
        [reading](ui::Progress&) {
            try {
                db::Connection session;
                session.open(reading->settings);
                // Forgotten before the session closes, so that a late cancel
                // never shuts a descriptor the process has given to another.
                struct Exposed {
                    Reading& r;
                    ~Exposed() {
                        const std::lock_guard lock(r.mutex);
                        r.socket = -1;
                    }
                } exposed{*reading};
                {
                    const std::lock_guard lock(reading->mutex);
                    if (reading->cancelled)
                        throw ui::Cancelled();
                    reading->socket = int(mysql_get_socket(session.handle()));
                }
                db::ResultSet rows = readRowsBefore(session, reading->rest, reading->params,
                                                    reading->before, reading->shown);
                const std::lock_guard lock(reading->mutex);
                reading->rows = std::move(rows);
            } catch (...) {
                const std::lock_guard lock(reading->mutex);
                reading->error = std::current_exception();
            }
            {
                const std::lock_guard lock(reading->mutex);
                reading->done = true;
            }
            reading->over.notify_all();
            return true;
        },
        [this, reading](bool, std::exception_ptr) {
            if (reading == reading_)
                settle();
        });
}

void TailFirstList::finish() {
    if (!reading_)
        return;
    if (!reading_->started)
        start(reading_);
    {
        std::unique_lock lock(reading_->mutex);
        reading_->over.wait(lock, [this] { return reading_->done; });
    }
    settle();
}

void TailFirstList::cancel() {
    if (!reading_)
        return;
    {
        // The server's reply stops at once: the thread's next read fails.
        const std::lock_guard lock(reading_->mutex);
        reading_->cancelled = true;
        if (reading_->socket >= 0)
            ::shutdown(reading_->socket, SHUT_RDWR);
    }
    reading_.reset();
}

void TailFirstList::settle() {
    const std::shared_ptr<Reading> reading = std::move(reading_);
    std::optional<db::ResultSet> rows;
    {
        const std::lock_guard lock(reading->mutex);
        rows = std::move(reading->rows);
    }
    if (!rows) {
        // No session of its own (refused, too many connections): the list's
        // session reads the rest, so that the list is never left short.
        try {
            rows = readRowsBefore(*list_.connection(), reading->rest, reading->params,
                                  reading->before, reading->shown);
        } catch (...) {
            if (onError)
                onError(std::current_exception());
            return;
        }
    }
    list_.prependRows(std::move(*rows));
}

} // namespace tav::sales

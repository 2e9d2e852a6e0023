#include "tailfirstlist.h"

#include "asynctask.h"
#include "dberror.h"

#include <mysql.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tav::sales {

db::ResultSet readRowsBefore(db::Connection& session, const RowsBefore& rest, db::Params params,
                             qint64 before, const db::ResultSet& shown) {
    params.insert(QStringLiteral("before"), before);
    std::vector<db::ResultSet> keyed;
    keyed.reserve(rest.keyed.size());
    for (const KeyedColumn& k : rest.keyed)
        keyed.push_back(session.query(k.sql, params));
    const db::ResultSet rows = session.query(rest.sql, params);

    const std::vector<db::Column>& columns = shown.columns();
    if (rows.columnCount() + rest.keyed.size() != columns.size())
        throw db::DbError("Części listy mają inne kolumny niż lista");
    // Which keyed column, if any, fills each column of the list.
    std::vector<int> keyedAt(columns.size(), -1);
    for (size_t k = 0; k < rest.keyed.size(); ++k) {
        if (rest.keyed[k].position >= columns.size())
            throw db::DbError("Kolumna spoza listy");
        keyedAt[rest.keyed[k].position] = int(k);
    }

    size_t bytes = rows.textBytes() + shown.textBytes();
    for (const db::ResultSet& values : keyed)
        bytes += values.textBytes();
    db::ResultSet all(columns);
    all.reserve(rows.rowCount() + shown.rowCount(), bytes);
    const size_t keyColumn = rest.keyed.empty() ? 0 : rows.column(rest.key);
    std::vector<size_t> next(keyed.size(), 0); // keyed rows not yet passed
    for (size_t r = 0; r < rows.rowCount(); ++r) {
        const qint64 key = rest.keyed.empty() ? 0 : rows.integer(r, keyColumn);
        size_t from = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (keyedAt[c] < 0) {
                if (rows.isNull(r, from))
                    all.pushNull();
                else
                    all.pushCell(rows.raw(r, from));
                ++from;
                continue;
            }
            const auto k = size_t(keyedAt[c]);
            const db::ResultSet& values = keyed[k];
            size_t& at = next[k];
            while (at < values.rowCount() && values.integer(at, 0) < key)
                ++at;
            if (at < values.rowCount() && values.integer(at, 0) == key) {
                if (values.isNull(at, 1))
                    all.pushNull();
                else
                    all.pushCell(values.raw(at, 1));
            } else {
                all.pushCell(rest.keyed[k].absent);
            }
        }
    }
    return all;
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

#pragma once

#include "dataset.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tav::sales {

// A column of a list read by a statement of its own, when computing it row by
// row costs more than reading it apart: the statement takes :before and gives
// (key, value) rows in key order, at most one per key, for the keys below it.
struct KeyedColumn {
    std::string sql;
    size_t position = 0; // its place among the columns of the list
    std::string absent;  // the value of a row whose key the statement does not give
};

// The rows of a list before a given key: `sql` takes :before and gives the
// rows whose column `key` lies below it, in key order, without the keyed
// columns, which are put in by key. Keys may have any gaps.
struct RowsBefore {
    std::string sql;
    std::string key;
    std::vector<KeyedColumn> keyed;
};

// Reads the rows of `rest` before `before` on session, in the columns of
// `shown` (the list's rows from `before` on), with room for those to be
// appended without a copy of the rows read.
db::ResultSet readRowsBefore(db::Connection& session, const RowsBefore& rest, db::Params params,
                             qint64 before, const db::ResultSet& shown);

// A long list shown from its end: its last rows are read on the list's own
// session and shown at once; the rows before them are read on one session of
// their own, off the GUI thread, and put in front of the list when they
// arrive (the cursor stays on its row). Closing the list (a reopen, a
// refresh) cancels that reading without waiting for the server.
class TailFirstList : public QObject {
    Q_OBJECT
public:
    // tailSql, with :rows, gives the last rows in list order; with `rest`
    // they must give exactly the rows of the list's sql(), which reopen() and
    // refreshes run.
    TailFirstList(db::DataSet& list, QString tailSql, RowsBefore rest, QObject* parent = nullptr);
    ~TailFirstList() override;

    // Closes the list and opens it on its last `rows` rows. The rest is read
    // from the next turn of the event loop on, so that the window's reaction
    // to the tail has the server to itself.
    void open(int rows);
    bool loading() const { return reading_ != nullptr; }
    // Waits for the rows still being read and puts them in front now.
    void finish();
    // Told when the rows before the tail could not be read, in the background
    // nor on the list's session; the list keeps the rows it has.
    std::function<void(std::exception_ptr)> onError;

private:
    struct Reading;
    void start(const std::shared_ptr<Reading>& reading);
    void cancel();
    // The reading is over: its rows go in front, or the list's own session
    // reads them when the background session could not.
    void settle();

    db::DataSet& list_;
    QString tailSql_;
    RowsBefore rest_;
    std::shared_ptr<Reading> reading_;
};

} // namespace tav::sales

#include "dataset.h"

#include "dberror.h"

#include <cctype>
#include <unordered_set>

namespace tav::db {

QString Field::AsString() const { return ds_->result().text(size_t(ds_->row()), col_); }
qint64 Field::AsInteger() const { return ds_->result().integer(size_t(ds_->row()), col_); }
double Field::AsFloat() const { return ds_->result().floating(size_t(ds_->row()), col_); }
QDate Field::AsDate() const { return ds_->result().date(size_t(ds_->row()), col_); }
std::optional<std::string> Field::value() const { return ds_->result().value(size_t(ds_->row()), col_); }
bool Field::IsNull() const { return ds_->result().isNull(size_t(ds_->row()), col_); }
const std::string& Field::name() const { return ds_->result().columns()[col_].name; }

DataSet::DataSet(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }

DataSet::~DataSet() {
    discardLoading();
}

void DataSet::open() {
    if (active())
        return;
    if (!connection_)
        throw DbError("Zbiór danych " + objectName().toStdString() + " nie ma połączenia");
    recycled_ = ResultSet(); // read whole, the list needs no memory kept for it
    showRows(connection_->query(sql_.toStdString(), params_));
}

void DataSet::openTailFirst(const QString& tailSql, const RowsBefore& rest,
                            std::string_view keyField, int tailRows) {
    if (active())
        return;
    if (!connection_)
        throw DbError("Zbiór danych " + objectName().toStdString() + " nie ma połączenia");
    Params tailParams = params_;
    tailParams.insert(QStringLiteral("rows"), tailRows);
    ResultSet tail = connection_->query(tailSql.toStdString(), tailParams);
    if (tail.rowCount() >= size_t(tailRows) && tailRows > 0) {
        // The reading starts once the window has filled its first screen
        // (the event loop runs again), so that the statements of that fill do
        // not wait behind the list's on the server.
        const int generation = ++generation_;
        tailFirst_ = true;
        pendingRest_ = std::make_unique<PendingRest>(
            PendingRest{rest, tail.integer(0, tail.column(keyField))});
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_)
                    startReading();
            },
            Qt::QueuedConnection);
    }
    showRows(std::move(tail));
}

void DataSet::startReading() {
    if (!pendingRest_)
        return;
    const std::unique_ptr<PendingRest> what = std::move(pendingRest_);
    const int generation = generation_;
    rest_ = std::make_unique<BackgroundRows>(
        connection_->settings(), what->rows, params_, what->before, result_, std::move(recycled_),
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { restArrived(generation); }, Qt::QueuedConnection);
        });
}

void DataSet::restArrived(int generation) {
    // A notice of reading that was discarded must not wait for a later one.
    if (!loading() || generation != generation_)
        return;
    if (moving_ > 0) {
        restWaiting_ = true;
        return;
    }
    try {
        finishLoading();
    } catch (...) {
        if (onLoadError)
            onLoadError(std::current_exception());
    }
}

void DataSet::finishLoading() {
    if (!loading())
        return;
    startReading();
    const std::unique_ptr<BackgroundRows> reading = std::move(rest_);
    ResultSet rows = reading->take(*connection_);
    const int count = int(rows.rowCount());
    if (count == 0)
        return;
    // The rows read have room for the ones shown: those few are copied, not
    // the whole list.
    rows.appendRows(result_);
    emit rowsAboutToBePrepended(count);
    result_ = std::move(rows);
    if (row_ >= 0)
        row_ += count;
    emit rowsPrepended(count);
}

void DataSet::discardLoading() {
    pendingRest_.reset();
    rest_.reset();
}

void DataSet::showRows(ResultSet rows) {
    result_ = std::move(rows);
    state_ = State::Browse;
    row_ = result_.empty() ? -1 : 0;
    emit rowsReset();
    emit cursorMoved(row_);
    notifyDataChange();
    emit afterScroll();
}

void DataSet::close() {
    discardLoading();
    if (!active())
        return;
    if (tailFirst_) {
        recycled_ = std::move(result_);
        recycled_.recycle({});
        tailFirst_ = false;
    }
    result_ = ResultSet();
    state_ = State::Inactive;
    row_ = -1;
    original_.clear();
    emit rowsReset();
    emit cursorMoved(row_);
    notifyDataChange();
}

void DataSet::reopen() {
    close();
    open();
}

bool DataSet::moveTo(int row) {
    if (!active() || row < 0 || row >= rowCount())
        return false;
    if (row == row_)
        return true;
    // A question asked before the move runs an event loop; rows arriving
    // then would change what `row` means. They wait until the move is done.
    struct Moving {
        DataSet& ds;
        explicit Moving(DataSet& d) : ds(d) { ++ds.moving_; }
        ~Moving() {
            if (--ds.moving_ == 0 && ds.restWaiting_) {
                ds.restWaiting_ = false;
                QMetaObject::invokeMethod(
                    &ds, [d = &ds] { d->restArrived(d->generation_); }, Qt::QueuedConnection);
            }
        }
    } moving(*this);
    checkBrowseMode();
    if (beforeScroll && !beforeScroll())
        return false;
    row_ = row;
    emit cursorMoved(row_);
    notifyDataChange();
    emit afterScroll();
    return true;
}

bool DataSet::locate(std::string_view field, const QVariant& value) {
    if (!active())
        return false;
    finishLoading();
    const size_t col = result_.column(field);
    const bool numeric = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                         value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong;
    const QByteArray text = value.toString().toUtf8();
    for (size_t r = 0; r < result_.rowCount(); ++r) {
        if (result_.isNull(r, col))
            continue;
        bool hit;
        if (numeric) {
            bool ok = false;
            const qint64 v = QByteArray(result_.raw(r, col).data(), qsizetype(result_.raw(r, col).size()))
                                 .toLongLong(&ok);
            hit = ok && v == value.toLongLong();
        } else {
            hit = result_.raw(r, col) == std::string_view(text.constData(), size_t(text.size()));
        }
        if (hit)
            return moveTo(int(r));
    }
    return false;
}

void DataSet::reopenKeepingRow(std::string_view keyField) {
    const qint64 key = active() && !isEmpty() ? fieldByName(keyField).AsInteger() : -1;
    // Bound controls and the window's reaction see only the final row, not
    // the closed set and the first row on the way: one fill, not two.
    withControlsDisabled([&] {
        close();
        open();
        if (key == -1 || !locate(keyField, key))
            first();
    });
}

Field DataSet::fieldByName(std::string_view name) const {
    if (!active())
        throw DbError("Zbiór danych " + objectName().toStdString() + " jest zamknięty");
    if (row_ < 0)
        throw DbError("Zbiór danych " + objectName().toStdString() + " jest pusty");
    return Field(*this, result_.column(name));
}

void DataSet::enableControls() {
    if (disabled_ > 0 && --disabled_ == 0 && changePending_) {
        changePending_ = false;
        emit dataChange();
    }
}

void DataSet::notifyDataChange() {
    if (disabled_ > 0) {
        changePending_ = true;
        return;
    }
    emit dataChange();
}

void DataSet::checkBrowseMode() {
    if (state_ == State::Edit || state_ == State::Insert)
        post();
}

bool DataSet::edit() {
    if (state_ == State::Edit || state_ == State::Insert)
        return true;
    if (!active() || row_ < 0)
        return false;
    if (beforeEdit && !beforeEdit())
        return false;
    original_.clear();
    for (size_t c = 0; c < result_.columnCount(); ++c)
        original_.push_back(result_.value(size_t(row_), c));
    state_ = State::Edit;
    return true;
}

bool DataSet::append() {
    if (!active())
        return false;
    checkBrowseMode();
    if (beforeInsert && !beforeInsert())
        return false;
    if (beforeScroll && !beforeScroll())
        return false;
    result_.appendRow();
    original_.assign(result_.columnCount(), std::nullopt);
    state_ = State::Insert;
    row_ = rowCount() - 1;
    emit rowsReset();
    emit cursorMoved(row_);
    notifyDataChange();
    emit afterScroll();
    return true;
}

static bool isIdentifier(const std::string& s) {
    if (s.empty())
        return false;
    for (unsigned char ch : s)
        if (!std::isalnum(ch) && ch != '_')
            return false;
    return true;
}

Params DataSet::rowParams(size_t row, const std::vector<std::optional<std::string>>& old) const {
    Params p;
    const auto& cols = result_.columns();
    for (size_t c = 0; c < cols.size(); ++c) {
        if (!isIdentifier(cols[c].name))
            continue;
        const QString name = QString::fromStdString(cols[c].name);
        auto now = result_.value(row, c);
        p.insert(name, now ? QVariant(QString::fromStdString(*now)) : QVariant());
        const auto& was = c < old.size() ? old[c] : std::nullopt;
        p.insert("OLD_" + name, was ? QVariant(QString::fromStdString(*was)) : QVariant());
    }
    return p;
}

void DataSet::setRowWrite(std::string table, std::string keyColumn, std::vector<WrittenColumn> columns,
                          std::string derived) {
    writeDerived_ = std::move(derived);
    writeTable_ = std::move(table);
    writeKey_ = std::move(keyColumn);
    writeColumns_ = std::move(columns);
}

RowWrite DataSet::rowWrite() const {
    auto original = [&](const std::string& name) -> std::optional<std::string> {
        const int c = result_.columnIndex(name);
        if (c < 0)
            throw DbError("Zbiór danych " + objectName().toStdString() + " nie ma kolumny " + name);
        return size_t(c) < original_.size() ? original_[size_t(c)] : std::nullopt;
    };
    auto asVariant = [](const std::optional<std::string>& v) {
        return v ? QVariant(QString::fromStdString(*v)) : QVariant();
    };
    RowWrite write{writeTable_, writeKey_, asVariant(original(writeKey_))};
    write.derived = writeDerived_;
    for (const WrittenColumn& c : writeColumns_)
        write.add(c.name, c.caption, original(c.name),
                  asVariant(result_.value(size_t(row_), size_t(result_.columnIndex(c.name)))), c.decimal);
    return write;
}

void DataSet::post() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    // beforePost may ask a question; its box runs an event loop in which a
    // cell editor commits again and posts the same row. That inner post would
    // ask a second time and write the row, leaving this one to write a row
    // that is no longer being edited. The one post that asked finishes alone.
    static thread_local std::unordered_set<const DataSet*> posting;
    if (!posting.insert(this).second)
        return;
    struct Done {
        const DataSet* ds;
        ~Done() { posting.erase(ds); }
    } done{this};
    if (beforePost && !beforePost()) {
        cancel();
        return;
    }
    if (state_ != State::Edit && state_ != State::Insert)
        return; // settled while the question was open (the list was reopened)
    if (state_ == State::Edit && !writeTable_.empty() && !whilePosting) {
        RowWrite write = rowWrite();
        bool metChange = false;
        for (;;) {
            try {
                writeRow(*connection_, write);
                break;
            } catch (const RowChangedError& conflict) {
                metChange = true;
                if (onRowChanged && onRowChanged(conflict)) {
                    write = conflict.reapplied();
                    continue;
                }
                dropEdit();
                return;
            } catch (const RowGoneError&) {
                dropEdit();
                throw;
            }
        }
        settlePost();
        // The row holds the user's values only; the other workstation's are
        // in the table.
        if (metChange)
            emit rowGone();
        return;
    }
    const QString& sql = state_ == State::Edit ? updateSql_ : insertSql_;
    if (sql.isEmpty())
        throw DbError("Zbiór danych " + objectName().toStdString() + " nie pozwala zapisywać zmian");
    const std::string statement = sql.toStdString();
    const Params params = rowParams(size_t(row_), original_);
    const bool editing = state_ == State::Edit;
    // An edited row is written back by its values as read or its key; no
    // match means another workstation got there first.
    auto write = [&] {
        if (editing)
            connection_->executeOnRow(statement, params);
        else
            connection_->execute(statement, params);
    };
    try {
        if (whilePosting) {
            Transaction transaction(*connection_);
            write();
            whilePosting();
            transaction.commit();
        } else {
            write();
        }
    } catch (const RowGoneError&) {
        dropEdit();
        throw;
    }
    settlePost();
}

// Kept in edit state a row the table no longer holds as read would fail on
// every later move.
void DataSet::dropEdit() {
    cancel();
    emit rowGone();
}

void DataSet::settlePost() {
    state_ = State::Browse;
    original_.clear();
    emit afterPost();
}

void DataSet::cancel() {
    if (state_ == State::Edit) {
        for (size_t c = 0; c < original_.size(); ++c)
            result_.setCell(size_t(row_), c, original_[c]);
        state_ = State::Browse;
        original_.clear();
        emit rowsReset();
        emit cursorMoved(row_);
        notifyDataChange();
    } else if (state_ == State::Insert) {
        result_.removeRow(size_t(row_));
        state_ = State::Browse;
        original_.clear();
        row_ = rowCount() - 1;
        emit rowsReset();
        emit cursorMoved(row_);
        notifyDataChange();
    }
}

void DataSet::setFieldValue(std::string_view field, std::optional<std::string> value) {
    if (state_ != State::Edit && state_ != State::Insert && !edit())
        throw DbError("Zbiór danych " + objectName().toStdString() + " nie jest w trybie edycji");
    const size_t col = result_.column(field);
    result_.setCell(size_t(row_), col, std::move(value));
    emit cellChanged(row_, int(col));
    notifyDataChange();
}

void DataSet::setFieldText(std::string_view field, const QString& text) {
    setFieldValue(field, text.toStdString());
}

} // namespace tav::db

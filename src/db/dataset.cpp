#include "dataset.h"

#include "dberror.h"

#include <QThreadPool>

#include <cctype>
#include <memory>
#include <unordered_set>

namespace tav::db {

QString Field::AsString() const {
    return ds_->result().text(size_t(ds_->row()), col_);
}
qint64 Field::AsInteger() const {
    return ds_->result().integer(size_t(ds_->row()), col_);
}
double Field::AsFloat() const {
    return ds_->result().floating(size_t(ds_->row()), col_);
}
QDate Field::AsDate() const {
    return ds_->result().date(size_t(ds_->row()), col_);
}
std::optional<std::string> Field::value() const {
    return ds_->result().value(size_t(ds_->row()), col_);
}
bool Field::IsNull() const {
    return ds_->result().isNull(size_t(ds_->row()), col_);
}
const std::string& Field::name() const {
    return ds_->result().columns()[col_].name;
}

namespace {

// Returning the pages of a long result to the system costs the caller about
// a millisecond per few megabytes on a virtual machine: closing a list of a
// million documents took hundreds of milliseconds before the next list could
// show. A long result is freed on a thread of its own instead. Only the
// thread may own it: a copy kept here until start() returned was often the
// last one, and the pages went back on the GUI thread after all. Not on the
// global pool either, whose threads Qt's painting waits for.
void release(ResultSet rows) {
    constexpr size_t kFreedHere = size_t(8) << 20;
    if (rows.textBytes() + rows.rowCount() * rows.columnCount() * 8 < kFreedHere)
        return;
    static QThreadPool releasing;
    static const bool oneAtATime = (releasing.setMaxThreadCount(1), true);
    (void)oneAtATime;
    auto held = std::make_shared<ResultSet>(std::move(rows));
    releasing.start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace

DataSet::DataSet(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

DataSet::~DataSet() = default;

void DataSet::open() {
    if (active())
        return;
    if (!connection_)
        throw DbError("Zbiór danych " + objectName().toStdString() + " nie ma połączenia");
    showRows(connection_->query(sql_.toStdString(), params_));
}

void DataSet::openWith(ResultSet rows) {
    if (active())
        return;
    showRows(std::move(rows));
}

void DataSet::prependRows(ResultSet rows) {
    if (!active() || rows.empty())
        return;
    const int count = int(rows.rowCount());
    rows.appendRows(result_);
    emit rowsAboutToBePrepended(count);
    result_ = std::move(rows);
    if (row_ >= 0)
        row_ += count;
    emit rowsPrepended(count);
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
    if (!active())
        return;
    ResultSet closed = std::move(result_);
    result_ = ResultSet();
    state_ = State::Inactive;
    row_ = -1;
    original_.clear();
    emit rowsReset();
    emit cursorMoved(row_);
    notifyDataChange();
    release(std::move(closed));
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
    // A question asked before the move runs an event loop, in which rows
    // may be put in front: the target keeps its distance from the end.
    const int fromEnd = rowCount() - row;
    checkBrowseMode();
    if (beforeScroll && !beforeScroll())
        return false;
    row = rowCount() - fromEnd;
    if (!active() || row < 0 || row >= rowCount())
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
    const size_t col = result_.column(field);
    const bool numeric =
        value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong;
    const QByteArray text = value.toString().toUtf8();
    for (size_t r = 0; r < result_.rowCount(); ++r) {
        if (result_.isNull(r, col))
            continue;
        bool hit;
        if (numeric) {
            bool ok = false;
            const qint64 v =
                QByteArray(result_.raw(r, col).data(), qsizetype(result_.raw(r, col).size()))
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

void DataSet::setRowWrite(std::string table, std::string keyColumn,
                          std::vector<WrittenColumn> columns, std::string derived) {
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
                  asVariant(result_.value(size_t(row_), size_t(result_.columnIndex(c.name)))),
                  c.decimal);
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
        throw DbError("Zbiór danych " + objectName().toStdString() +
                      " nie pozwala zapisywać zmian");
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

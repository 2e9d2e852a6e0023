/*
 * Writes an edited row back only while the database still holds what the user was shown. Columns
 * are gathered with RowWrite::add; writeRow then locks the row, compares each column read with the
 * one stored, and either sets the changed columns in one transaction or throws RowChangedError
 * carrying the stored values. From that error reapplied() builds the next attempt. Every
 * comparison goes through sameValue, on text, so storedText has to spell a value the way the
 * database returns it.
 */
#include "rowwrite.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace tav::db {

namespace {

// Column and table names come from the program, never from the user; the
// check keeps it so should one ever be passed through by mistake.
std::string quoted(const std::string& identifier) {
    // The hyphen is let through for names such as e-mail, which work only in backquotes. A
    // backtick is refused, so a name cannot close its own quotes; a dot is refused too, so
    // "db.table" throws.
    const bool plain =
        !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
        });
    if (!plain)
        throw DbError("Niedozwolona nazwa kolumny lub tabeli: " + identifier);
    return '`' + identifier + '`';
}

// "12.50" -> "12.5", "7.000" -> "7", "-0.0" -> "0"; anything else unchanged.
std::string decimalKey(std::string text) {
    const bool numeric = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    });
    if (!numeric)
        return text;
    if (text.front() == '+')
        text.erase(0, 1);
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.erase(0, 1);
    // Only text with a point loses trailing zeros, so "100" stays "100". "-007.10" is "007.1"
    // after this block, "7.1" once the leading zeros go, and "-7.1" with its sign back.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    const size_t digits = text.find_first_not_of('0');
    text = digits == std::string::npos ? "0" : text.substr(digits);
    // Dropping leading zeros turned "0.5" into ".5"; the zero is put back so that both spellings
    // give one key.
    if (text.empty() || text.front() == '.')
        text.insert(0, "0");
    if (text == "0")
        negative = false;
    return negative ? '-' + text : text;
}

// NULL equals only NULL: NULL against an empty text counts as a difference.
bool sameValue(const std::optional<std::string>& a, const std::optional<std::string>& b,
               bool decimal) {
    if (!a || !b)
        return !a && !b;
    return decimal ? decimalKey(*a) == decimalKey(*b) : *a == *b;
}

} // namespace

std::optional<std::string> storedText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toStdString();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::QByteArray:
        return value.toByteArray().toStdString();
    // Numbers end up here. A double 12.5 gives "12.5" where a column with two decimals reads back
    // "12.50"; the decimal flag makes sameValue treat them as equal.
    default:
        return value.toString().toStdString();
    }
}

// The reference points into the vector, so the next add() may leave it dangling; set the caption
// or flag before adding another column.
RowColumn& RowWrite::add(std::string name, QString caption, std::optional<std::string> read,
                         QVariant value, bool decimal) {
    columns.push_back(
        {std::move(name), std::move(caption), std::move(read), std::move(value), decimal, {}});
    return columns.back();
}

bool RowWrite::changes(const RowColumn& column) {
    return !sameValue(column.read, storedText(column.value), column.decimal);
}

bool RowWrite::anyChange() const {
    return std::any_of(columns.begin(), columns.end(),
                       [](const RowColumn& c) { return changes(c); });
}

RowChangedError::RowChangedError(RowWrite attempted,
                                 std::vector<std::optional<std::string>> current)
    : DbError("Rekord został w międzyczasie zmieniony na innym stanowisku."),
      attempted_(std::move(attempted)), current_(std::move(current)) {}

bool RowChangedError::changedElsewhere(size_t column) const {
    const RowColumn& c = attempted_.columns.at(column);
    return !sameValue(c.read, current_.at(column), c.decimal);
}

// With 5 read and 6 stored now, a column the user set to 7 becomes read 6, value 7. An untouched
// one becomes read 6, value 6, which changes() reports as no change, so the next writeRow leaves
// it out.
RowWrite RowChangedError::reapplied() const {
    RowWrite again = attempted_;
    for (size_t i = 0; i < again.columns.size(); ++i) {
        RowColumn& c = again.columns[i];
        const bool mine = RowWrite::changes(attempted_.columns[i]);
        c.read = current_[i];
        if (!mine)
            c.value = c.read ? QVariant(QString::fromStdString(*c.read)) : QVariant();
    }
    return again;
}

void writeRow(Connection& connection, const RowWrite& write) {
    if (write.columns.empty())
        throw DbError("Zapis wiersza bez kolumn");
    std::string select = "SELECT ";
    for (size_t i = 0; i < write.columns.size(); ++i)
        select += (i ? ", " : "") + quoted(write.columns[i].name);
    select +=
        " FROM " + quoted(write.table) + " WHERE " + quoted(write.keyColumn) + " = :key FOR UPDATE";
    Params params{{QStringLiteral("key"), write.key}};

    // Declared before the transaction and therefore destroyed after it, on a throw too, so the
    // lock is not let go while the row is still being written.
    const std::shared_ptr<void> held = write.hold ? write.hold(connection) : nullptr;
    Transaction transaction(connection);
    const ResultSet now = connection.query(select, params);
    if (now.rowCount() == 0)
        throw RowGoneError();
    std::vector<std::optional<std::string>> current;
    bool same = true;
    // Goes through all columns even after a difference, because RowChangedError needs one stored
    // value per column.
    for (size_t i = 0; i < write.columns.size(); ++i) {
        current.push_back(now.value(0, i));
        same = same && sameValue(write.columns[i].read, current.back(), write.columns[i].decimal);
    }
    if (!same)
        throw RowChangedError(write, std::move(current));

    std::string update;
    int n = 0;
    for (const RowColumn& c : write.columns) {
        if (!RowWrite::changes(c))
            continue;
        // n counts changed columns only: when the first and third of three changed, they become
        // :v0 and :v1.
        const QString name = QStringLiteral("v%1").arg(n++);
        update += (update.empty() ? "" : ", ") + quoted(c.name) + " = :" + name.toStdString();
        params.insert(name, c.value);
    }
    if (!update.empty())
        connection.execute("UPDATE " + quoted(write.table) + " SET " + update + " WHERE " +
                               quoted(write.keyColumn) + " = :key",
                           params);
    // Runs even when no column had to be set.
    if (!write.derived.empty())
        connection.execute(write.derived, {{QStringLiteral("key"), write.key}});
    transaction.commit();
}

} // namespace tav::db

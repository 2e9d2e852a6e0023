/*
 * Settles a save that met another workstation's change by showing both sets of changes and asking
 * which to keep. Both ways of saving end in askToReapply, which puts the text from rowConflictText
 * in a box with "No" as the default. A direct write loops in writeRowAsking, while a data set gets
 * the question as its onRowChanged handler.
 */
#include "rowconflict.h"

#include "handlers.h"
#include "messageservice.h"
#include "polishformat.h"

namespace tav::ui {

namespace {

QString shown(const std::optional<std::string>& value, const db::RowColumn& column) {
    // A missing value and an empty text are shown differently, so the user can tell NULL from a
    // blank field.
    if (!value)
        return QStringLiteral("(brak)");
    QString text = QString::fromStdString(*value);
    // The column's own display goes first, then the decimal comma, and only then the guess at a
    // date. The length of 10 keeps a date with a time behind it whole, as Qt::ISODate would read
    // just its date part.
    if (column.display)
        text = column.display(text);
    else if (column.decimal)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    else if (const QDate d = QDate::fromString(text, Qt::ISODate); d.isValid() && text.size() == 10)
        text = fmt::date(d);
    if (text.isEmpty())
        return QStringLiteral("(puste)");
    return QStringLiteral("„%1”").arg(text);
}

} // namespace

QString rowConflictText(const db::RowChangedError& conflict) {
    const db::RowWrite& attempted = conflict.attempted();
    QString elsewhere;
    QString mine;
    for (size_t i = 0; i < attempted.columns.size(); ++i) {
        // One index serves the attempted columns and conflict.current(), so both must keep the
        // same order. A column changed on both sides appears in both lists.
        const db::RowColumn& c = attempted.columns[i];
        if (conflict.changedElsewhere(i))
            elsewhere += QStringLiteral("\n  %1: było %2, jest %3")
                             .arg(c.caption, shown(c.read, c), shown(conflict.current()[i], c));
        if (db::RowWrite::changes(c))
            mine += QStringLiteral("\n  %1: %2").arg(c.caption, shown(db::storedText(c.value), c));
    }
    QString text = QStringLiteral("Rekord został w międzyczasie zmieniony na innym stanowisku.\n\n"
                                  "Zmiany z innego stanowiska:") +
                   elsewhere;
    text += QStringLiteral("\n\nTwoje zmiany:") +
            (mine.isEmpty() ? QStringLiteral("\n  (brak)") : mine);
    text += QStringLiteral("\n\nKliknij \"Tak\", aby zapisać swoje zmiany na obecnych danych, "
                           "lub \"Nie\", aby je porzucić i pokazać obecne dane.");
    return text;
}

bool askToReapply(const db::RowChangedError& conflict) {
    return messages().questionNoByDefault(rowConflictText(conflict),
                                          QStringLiteral("Zmiana na innym stanowisku")) ==
           Answer::Yes;
}

bool writeRowAsking(db::Connection& connection, db::RowWrite write) {
    for (;;) {
        try {
            db::writeRow(connection, write);
            return true;
        } catch (const db::RowChangedError& conflict) {
            if (!askToReapply(conflict))
                return false;
            // The row may change again before the next pass, which then throws a new conflict and
            // asks again with newer values.
            write = conflict.reapplied();
        }
    }
}

void askOnRowConflict(db::DataSet& ds, std::string keyField) {
    ds.onRowChanged = [](const db::RowChangedError& conflict) { return askToReapply(conflict); };
    if (keyField.empty())
        return;
    // Queued: the grid is still inside its post when the signal comes.
    QObject::connect(&ds, &db::DataSet::rowGone, &ds, [&ds, keyField] {
        // The key name is captured by value because both lambdas run after this function has
        // returned.
        queueAsyncCall(&ds, [&ds, keyField] { guarded([&] { ds.reopenKeepingRow(keyField); }); });
    });
}

} // namespace tav::ui

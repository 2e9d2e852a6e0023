#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <utility>

namespace tav::contractors {

// A lookup in an outside register that brought no usable answer, thrown by
// the lookup clients as KSeF's client throws ksef::KsefFailure.
class LookupFailure : public std::runtime_error {
public:
    // reason: Polish, lower case, fit to follow a colon;
    // details: the HTTP or JSON library's or the register's own words;
    // text: the whole line for a log or a test ("Błąd HTTP/API: …"), the
    // reason when not given;
    // body: the reply as received, when one was read but could not be used.
    explicit LookupFailure(QString reason, QString details = {}, QString text = {},
                           QByteArray body = {})
        : std::runtime_error((text.isEmpty() ? reason : text).toStdString()),
          text_(text.isEmpty() ? reason : std::move(text)), reason_(std::move(reason)),
          details_(std::move(details)), body_(std::move(body)) {}

    QString text() const { return text_; }
    QString reason() const { return reason_; }
    QString details() const { return details_; }
    QByteArray body() const { return body_; }

private:
    QString text_;
    QString reason_;
    QString details_;
    QByteArray body_;
};

} // namespace tav::contractors

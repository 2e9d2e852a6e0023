#pragma once

#include <QString>

#include <stdexcept>

namespace tav::pdf {

// Every failure of PDF output: writer errors, unreadable fonts and images,
// files that cannot be written. The message is Polish and meant for the user.
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tav::pdf

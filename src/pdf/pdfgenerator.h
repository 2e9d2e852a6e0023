#pragma once

#include "pdfdocument.h"

#include <QString>

#include <functional>

namespace tav::pdf {

// The frame shared by every generated document: information fields, the
// document font set, the first A4 page, then `draw` with the current page.
// The file at `fileName` is replaced only when drawing and writing both
// succeed; on any failure nothing is written (an earlier file of that name
// stays as it was) and the error passes on to the caller.
void GenerateDocument(const QString& fileName, const QString& title, const QString& keywords,
                      const std::function<void(PdfDocument&)>& draw);

} // namespace tav::pdf

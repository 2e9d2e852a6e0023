#pragma once

#include "pdfdocument.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace tav::pdf {

// Word wrap by byte length: `text` is split at every single space (runs of
// spaces leave empty words, which are kept), and words are joined with one
// space while the line stays within `maxLen` bytes of UTF-8. A word longer
// than `maxLen` is never broken and becomes a line of its own. Lines with
// Polish letters therefore hold fewer characters than `maxLen`. Empty text,
// or text of spaces only, gives no lines.
QStringList WrapText(const QString& text, int maxLen);

// Lines of at most `maxChars` characters, for a column of that many cells of
// a monospaced font. A text that fits is one line, unchanged. Otherwise words
// (split at spaces) are joined while they fit, and a word longer than the
// column is broken: next to a "/", "-" or "," when that keeps at least half
// of the column filled, else at the column's edge.
QStringList WrapToColumn(const QString& text, int maxChars);

// WrapText(text, maxBytes) when each of its lines fits a column of `maxChars`
// characters, so that what always fitted prints as before; otherwise the
// whole text wrapped by WrapToColumn(text, maxChars).
QStringList WrapWithinColumn(const QString& text, int maxBytes, int maxChars);

// `text` preceded by spaces up to `maxLen` bytes of UTF-8; unchanged when it
// is that long or longer.
QString RightAlignedColText(const QString& text, int maxLen);

// Writes RightAlignedColText(text, maxLen) with its baseline at (xLeft, y) on
// the current page. With the monospaced document fonts the text ends at
// xLeft + maxLen character cells (for ASCII text; every extra UTF-8 byte of a
// letter moves the end one cell to the left).
void WriteRightAlignedColMono(PdfDocument& pdf, double xLeft, double y, const QString& text,
                              int maxLen);

// The 1800 x 225 pixel picture behind the seller and buyer labels: white,
// with two light grey (230) bars 750 x 75 pixels at x 0 and x 825.
QImage DoubleHeaderBoxImage();

// Draws DoubleHeaderBoxImage() on the current page, BMP-encoded, with its
// lower-left corner at (50, 210), 600 x 45 points: grey bars at x 50-300 and
// 325-575, y 165-180, on a white band that covers y 165-210 from x 50 to the
// right edge of the page.
void InsertDoubleHeaderBoxAsImageToPDF(PdfDocument& pdf);

// Draws the picture file `fileName` on the current page stretched to
// 120 x 120 points with its lower-left corner at (50, 160). A name ending in
// ".png" in any letter case is read as PNG, any other name as JPEG; a file
// that cannot be read or decoded that way raises PdfError.
void InsertLogo(PdfDocument& pdf, const QString& fileName);

} // namespace tav::pdf

#include "pdfgenerator.h"

namespace tav::pdf {

void GenerateDocument(const QString& fileName, const QString& title, const QString& keywords,
                      const std::function<void(PdfDocument&)>& draw) {
    // A half-drawn document is dropped rather than saved: writing it would
    // replace a good earlier file of the same name with a broken one, and the
    // caller does not open the file after a failure anyway.
    PdfDocument pdf;
    pdf.setInfo(title, keywords);
    pdf.registerDocumentFonts();
    pdf.addPage();
    draw(pdf);
    pdf.save(fileName);
}

} // namespace tav::pdf

#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;

// The product's picture and credits, shown by the About window and by the
// system settings window.
namespace tav::ui::branding {

QPixmap productPicture(const QSize& size);
QPixmap makerBanner(const QSize& size);

// The program's icon: the table of the product picture on its gradient, in a
// rounded square of `size` pixels. The SVG text draws the same shapes, so the
// menu shows the same picture at every size.
QImage productIcon(int size);
QByteArray productIconSvg();
// The icon at the sizes window managers ask for.
QIcon productWindowIcon();

inline const QString kProgram = QStringLiteral("Program: TAV");
inline const QString kVersion = QStringLiteral("Wersja: 1.0.0");
inline const QString kMaker = QStringLiteral("Kestrel++ — zespół Tavola");
inline const QString kPhone = QStringLiteral("tel. +48 12 345 67 89");
inline const QString kSupport = QStringLiteral("pomoc@tavola.example");
inline const QString kWebsite = QStringLiteral("https://tavola.example/");

// Fills the credit labels; the link label opens the maker's web address in
// the browser when clicked.
void fillCredits(QLabel* program, QLabel* version, QLabel* maker, QLabel* phone, QLabel* support,
                 QLabel* link);

} // namespace tav::ui::branding

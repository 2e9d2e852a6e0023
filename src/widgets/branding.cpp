/*
 * Fills the credit labels and paints the product's pictures in code. The icon exists in two
 * renderings, a raster image and an SVG text, both built from one table of shapes and one pair of
 * colours, so a change there reaches both. The wide product picture and the maker's banner carry
 * their own colours and proportions and have to be changed separately.
 */
#include "branding.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace tav::ui::branding {

namespace {
// Opens the website when a mouse button is released over the watched label. Returning true ends
// the event there, so the label itself does not handle the release.
class LinkOpener : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            QDesktopServices::openUrl(QUrl(kWebsite));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void fillCredits(QLabel* program, QLabel* version, QLabel* maker, QLabel* phone, QLabel* support,
                 QLabel* link) {
    program->setText(kProgram);
    version->setText(kVersion);
    maker->setText(kMaker);
    phone->setText(kPhone);
    support->setText(kSupport);
    link->setText(kWebsite);
    link->setToolTip(kWebsite);
    // The label is the filter's parent, so the filter lives exactly as long as the label needs it
    // and nobody has to delete it.
    link->installEventFilter(new LinkOpener(link));
}

// Drawn rather than shipped as a file, so it scales to any size crisply.
QPixmap productPicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x7a, 0x1f, 0x1f));
    g.setColorAt(1, QColor(0xd9, 0x8c, 0x3f));
    p.fillRect(pm.rect(), g);

    // A table seen from the side: the product's name means "table".
    const qreal w = size.width(), h = size.height();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    // Positions are shares of the picture, and the parts are meant to touch: the top spans 0.30 to
    // 0.37 of the height, the legs start at 0.37, and both objects end at 0.30 (0.20 + 0.10 and
    // 0.23 + 0.07). The corner radius of 4 is in pixels and does not grow with the size.
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.30, w * 0.64, h * 0.07), 4, 4);
    p.drawRect(QRectF(w * 0.24, h * 0.37, w * 0.035, h * 0.28));
    p.drawRect(QRectF(w * 0.725, h * 0.37, w * 0.035, h * 0.28));
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRect(QRectF(w * 0.40, h * 0.20, w * 0.09, h * 0.10));
    p.drawRect(QRectF(w * 0.51, h * 0.23, w * 0.07, h * 0.07));

    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(h * 0.16));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.68, w, h * 0.2), Qt::AlignCenter, QStringLiteral("Tavola"));
    f.setBold(false);
    // Keeps the small line from shrinking below 9 pixels: a height of 200 gives 12, a height of
    // 100 would give 6 and gets 9.
    f.setPixelSize(std::max(9, int(h * 0.06)));
    p.setFont(f);
    p.drawText(QRectF(0, h * 0.86, w, h * 0.1), Qt::AlignCenter,
               QStringLiteral("rejestr sprzedaży"));
    return pm;
}

namespace {

const QColor kDark(0x7a, 0x1f, 0x1f);
const QColor kLight(0xd9, 0x8c, 0x3f);

// In parts of the icon's side, so both renderings scale them alike.
struct IconShape {
    QRectF rect;
    qreal radius;
    int alpha; // of white
};

constexpr qreal kIconRadius = 0.18;
// Painted in this order. The edges must keep meeting when a number changes: the top covers 0.44 to
// 0.54, the legs begin at 0.54, and the objects end at 0.44 (0.24 + 0.20 and 0.31 + 0.13).
const IconShape kIconShapes[] = {
    // the table top and its two legs
    {{0.14, 0.44, 0.72, 0.10}, 0.03, 235},
    {{0.22, 0.54, 0.07, 0.30}, 0.0, 235},
    {{0.71, 0.54, 0.07, 0.30}, 0.0, 235},
    // what lies on it
    {{0.33, 0.24, 0.15, 0.20}, 0.0, 180},
    {{0.53, 0.31, 0.12, 0.13}, 0.0, 180},
};

} // namespace

QImage productIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing it also leaves the area outside the
    // rounded corners transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Makes the whole image one unit wide and high, so the shares in the table serve directly as
    // coordinates. At size 32 the corner radius 0.18 becomes 5.76 pixels.
    p.scale(size, size);
    QLinearGradient g(0, 0, 1, 1);
    g.setColorAt(0, kDark);
    g.setColorAt(1, kLight);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 1, 1), kIconRadius, kIconRadius);
    for (const IconShape& s : kIconShapes) {
        p.setBrush(QColor(255, 255, 255, s.alpha));
        p.drawRoundedRect(s.rect, s.radius, s.radius);
    }
    return image;
}

QIcon productWindowIcon() {
    QIcon icon;
    // Each size is drawn afresh instead of being scaled from a larger one, which keeps the edges
    // sharp in small icons.
    for (const int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(productIcon(size)));
    return icon;
}

QByteArray productIconSvg() {
    constexpr int side = 256;
    // Turns a share into SVG units, so 0.18 becomes "46.08". QString::number writes a decimal
    // point whatever the locale, as SVG requires.
    auto n = [](qreal v) { return QString::number(v * side, 'f', 2); };
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" "
                                 "height=\"256\" viewBox=\"0 0 256 256\">\n"
                                 "  <defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" "
                                 "y2=\"1\"><stop offset=\"0\" stop-color=\"%1\"/><stop "
                                 "offset=\"1\" stop-color=\"%2\"/></linearGradient></defs>\n"
                                 "  <rect width=\"256\" height=\"256\" rx=\"%3\" "
                                 "fill=\"url(#g)\"/>\n")
                      .arg(kDark.name(), kLight.name(), n(kIconRadius));
    // Opacity in SVG runs from 0 to 1, hence the division by 255: alpha 235 becomes 0.922 and 180
    // becomes 0.706.
    for (const IconShape& s : kIconShapes) {
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                              "fill=\"#ffffff\" fill-opacity=\"%6\"/>\n")
                   .arg(n(s.rect.x()), n(s.rect.y()), n(s.rect.width()), n(s.rect.height()),
                        n(s.radius), QString::number(s.alpha / 255.0, 'f', 3));
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QPixmap makerBanner(const QSize& size) {
    QPixmap pm(size);
    pm.fill(QColor(0x7a, 0x1f, 0x1f));
    QPainter p(&pm);
    QFont f = p.font();
    f.setBold(true);
    // Half the banner's height, but at least 10 pixels: a height of 60 gives 30, a height of 12
    // gives 10.
    f.setPixelSize(std::max(10, size.height() / 2));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Kestrel++"));
    return pm;
}

} // namespace tav::ui::branding

#include "branding.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QUrl>
#include <QPainter>
#include <QPainterPath>

namespace tav::ui::branding {

namespace {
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
    f.setPixelSize(std::max(9, int(h * 0.06)));
    p.setFont(f);
    p.drawText(QRectF(0, h * 0.86, w, h * 0.1), Qt::AlignCenter,
               QStringLiteral("rejestr sprzedaży"));
    return pm;
}

QPixmap makerBanner(const QSize& size) {
    QPixmap pm(size);
    pm.fill(QColor(0x7a, 0x1f, 0x1f));
    QPainter p(&pm);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(std::max(10, size.height() / 2));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Kestrel++"));
    return pm;
}

} // namespace tav::ui::branding

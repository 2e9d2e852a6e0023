/*
 * Ties a label to one field of a data set. Three of the set's signals lead to refresh(), which
 * reads the field through currentFieldText() and stores it as the label's text. Shortening happens
 * later, when painting or answering a tooltip, and works from that stored text.
 */
#include "dbtext.h"

#include "dataset.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace tav::ui {

QString currentFieldText(const db::DataSet* dataSet, const std::string& field) {
    // The order matters: the null test guards the calls after it, and fieldByName() is reached
    // only for a field known to exist.
    if (!dataSet || field.empty() || !dataSet->active() || dataSet->row() < 0 ||
        !dataSet->hasField(field))
        return {};
    return dataSet->fieldByName(field).AsString();
}

DBText::DBText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void DBText::setDataSource(db::DataSet* dataSet, std::string field) {
    // Without this the previous set would go on triggering refreshes here.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    field_ = std::move(field);
    if (dataSet_) {
        connect(dataSet_, &db::DataSet::rowsReset, this, &DBText::refresh);
        connect(dataSet_, &db::DataSet::cursorMoved, this, &DBText::refresh);
        connect(dataSet_, &db::DataSet::cellChanged, this, &DBText::refresh);
        // Empties the label without reading the dying set.
        connect(dataSet_, &QObject::destroyed, this, &DBText::clear);
    }
    refresh();
}

QString DBText::fieldText() const {
    return currentFieldText(dataSet_, field_);
}

void DBText::refresh() {
    setText(fieldText());
}

void DBText::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    // minimumSizeHint() depends on the mode, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize DBText::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // Caps the width but never raises it: with "W…" 20 pixels wide, a hint of 120 becomes 20 and
    // one of 8 stays 8.
    if (elide_ != Qt::ElideNone)
        hint.setWidth(qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("W…"))));
    return hint;
}

QString DBText::shownText() const {
    if (elide_ == Qt::ElideNone)
        return text();
    return fontMetrics().elidedText(text(), elide_, contentsRect().width());
}

bool DBText::event(QEvent* event) {
    // A tooltip set on the label takes precedence and goes to QLabel.
    if (event->type() == QEvent::ToolTip && elide_ != Qt::ElideNone && toolTip().isEmpty()) {
        const QString whole = text();
        if (shownText() != whole)
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void DBText::paintEvent(QPaintEvent* event) {
    if (elide_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace tav::ui

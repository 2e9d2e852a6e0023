#include "dbtext.h"

#include "dataset.h"

#include <QPainter>
#include <QStyle>

namespace tav::ui {

QString currentFieldText(const db::DataSet* dataSet, const std::string& field) {
    if (!dataSet || field.empty() || !dataSet->active() || dataSet->row() < 0 ||
        !dataSet->hasField(field))
        return {};
    return dataSet->fieldByName(field).AsString();
}

DBText::DBText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void DBText::setDataSource(db::DataSet* dataSet, std::string field) {
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    field_ = std::move(field);
    if (dataSet_) {
        connect(dataSet_, &db::DataSet::rowsReset, this, &DBText::refresh);
        connect(dataSet_, &db::DataSet::cursorMoved, this, &DBText::refresh);
        connect(dataSet_, &db::DataSet::cellChanged, this, &DBText::refresh);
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
    updateGeometry();
    update();
}

QSize DBText::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    if (elide_ != Qt::ElideNone)
        hint.setWidth(qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("W…"))));
    return hint;
}

void DBText::paintEvent(QPaintEvent* event) {
    if (elide_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const QString whole = text();
    const QString shown = fontMetrics().elidedText(whole, elide_, area.width());
    const QString tip = shown == whole ? QString() : whole;
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter p(this);
    style()->drawItemText(&p, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

} // namespace tav::ui

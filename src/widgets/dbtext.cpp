#include "dbtext.h"

#include "dataset.h"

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

} // namespace tav::ui

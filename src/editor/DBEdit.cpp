#include "editor/DBEdit.h"

#include "app/Application.h"
#include "app/DataModule.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/text.h"

namespace silvar::ui {

TDBEdit::TDBEdit(QWidget* parent, const QString& name, TDataSource& source, std::string field)
    : QLineEdit(parent), source_(source), field_(std::move(field)) {
    setObjectName(name);
    setMaxLength(static_cast<int>(catalog::kAlphaWidth));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { Edited(t); });
}

void TDBEdit::DataChange() {
    // A name another tool wrote with a character Windows-1251 has not shows
    // as stored (its store is refused, naming the field).
    const QString value =
        FromUtf8(text::MendUtf8(source_.DataSet->FieldAsStoredText(field_)));
    if (text() == value) return;
    setText(value);
    setCursorPosition(0);  // a long value shows its beginning
}

void TDBEdit::Edited(const QString& text) {
    db::Table& table = *source_.DataSet;
    if (table.State() == db::DataSetState::Browse && source_.AutoEdit) table.Edit();
    if (table.State() != db::DataSetState::Edit && table.State() != db::DataSetState::Insert)
        return;
    // A character the code page lacks stays in the box only; the store
    // refuses it with a message naming the field.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (text::FitsCp1251(bytes)) table.SetFieldText(field_, text::Utf8ToCp1251(bytes));
}

}  // namespace silvar::ui

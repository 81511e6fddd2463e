#pragma once
// TDBEdit: a one-line text box bound to a field of a data source's table: it
// shows the current record's value and writes what is typed into the record
// buffer, putting a browsing table into edit state first.
#include <QLineEdit>
#include <string>

namespace silvar::ui {

struct TDataSource;

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    TDBEdit(QWidget* parent, const QString& name, TDataSource& source, std::string field);
    // Shows the current record's value again.
    void DataChange();

private:
    void Edited(const QString& text);
    TDataSource& source_;
    std::string field_;
};

}  // namespace silvar::ui

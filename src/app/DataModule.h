#pragma once
// TDM: the data module. Owns the one database connection and the datasets
// through which every part of the program reaches the catalog.
#include <functional>

#include "platform/dataset.h"

namespace silvar::ui {

class TMainForm;

// A data source: the dataset the data-bound boxes of a frame show and edit.
struct TDataSource {
    db::Table* DataSet = nullptr;
    bool AutoEdit = true;  // typing into a bound box puts the table into edit state
};

class TDM {
public:
    // Opens the connection and both tables; the main window must exist, since
    // opening Tel writes the model count into its status line. Throws
    // DatabaseError when the system folder or a table cannot be opened.
    explicit TDM(TMainForm& mainForm);

    db::Database Database1;
    db::Table Tel;    // phones.db, physical order
    db::Table Pars;   // pars.db
    db::Query TelQuery;
    TDataSource TelDataSource;
    TDataSource ParsDataSource;

    // Empties the editor's parameter fields before a record is inserted; the
    // editor sets it when it is created.
    std::function<void()> ClearParamFields;

private:
    void TelAfterOpen(db::Table& table);
    void TelBeforeInsert(db::Table& table);
    TMainForm& mainForm_;
};

extern TDM* DM;

}  // namespace silvar::ui

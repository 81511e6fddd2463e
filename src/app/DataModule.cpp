#include "app/DataModule.h"

#include "app/MainForm.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"

namespace silvar::ui {

TDM* DM = nullptr;

TDM::TDM(TMainForm& mainForm) : mainForm_(mainForm) {
    TelDataSource.DataSet = &Tel;
    ParsDataSource.DataSet = &Pars;
    Tel.AfterOpen = [this](db::Table& t) { TelAfterOpen(t); };
    Tel.BeforeInsert = [this](db::Table& t) { TelBeforeInsert(t); };

    Database1.ClearParams();
    Database1.AddParam("PATH=" + program::Path(mainForm_.ProgramFolder, program::kSystemDir));
    Database1.AddParam("DEFAULT DRIVER=PARADOX");
    Database1.AddParam("ENABLE BCD=FALSE");
    Database1.SetDatabaseName("phonebd3");
    Database1.SetDriverName("STANDARD");
    Database1.Connect();

    Tel.SetDatabase(&Database1);
    Tel.SetTableName(std::string(catalog::kPhonesFile));
    Tel.Open();
    Pars.SetDatabase(&Database1);
    Pars.SetTableName(std::string(catalog::kParsFile));
    Pars.Open();
    TelQuery.SetDatabase(&Database1);
}

void TDM::TelAfterOpen(db::Table& table) {
    mainForm_.SetStatusText(program::ModelCountText(table.RecordCount()));
}

void TDM::TelBeforeInsert(db::Table&) {
    if (ClearParamFields) ClearParamFields();
}

}  // namespace silvar::ui

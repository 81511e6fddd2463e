#include "app/MainForm.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Application.h"
#include "catalog/program.h"

namespace silvar::ui {

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8("БД \"Силвар\""));
    ProgramFolder = QDir::currentPath().toStdString();
    TempPagePath = program::Path(ProgramFolder, program::kTempPage);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label1);
}

TMainForm::~TMainForm() = default;

void TMainForm::SetStatusText(const std::string& cp1251) { Label1->setText(FromCp1251(cp1251)); }

QString TMainForm::StatusText() const { return Label1->text(); }

}  // namespace silvar::ui

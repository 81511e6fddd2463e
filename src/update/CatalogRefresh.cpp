#include "update/CatalogRefresh.h"

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/model_tree.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "pages/page_render.h"
#include "ui/Dialogs.h"

namespace silvar::ui {

void TakeChangedCatalog(TMainForm* form, std::shared_ptr<catalog::ModelTree> tree) {
    if (!DM || !DM->Tel.Active()) return;
    // The model whose page is shown, found again in the new records.
    const bool modelPage = form->MainFrame1->DocumentPath() == FromUtf8(form->TempPagePath);
    std::string firm, model;
    if (modelPage) {
        firm = DM->Tel.FieldAsText(catalog::kFirm);
        model = DM->Tel.FieldAsText(catalog::kModel);
    }
    DM->Tel.Refresh();
    const std::vector<std::string> expanded = form->TreeModel->ExpandedMakers(*form->TreeView1);
    form->TreeModel->Refill([&](catalog::ModelTree& shown) {
        if (tree)
            shown = std::move(*tree);
        else
            catalog::BuildModelTree(shown, DM->Tel);
    });
    form->TreeModel->ExpandMakers(*form->TreeView1, expanded);
    form->SetStatusText(program::ModelCountText(DM->Tel.RecordCount()));
    form->ValueListsLoaded = false;
    if (modelPage && catalog::LocateModel(DM->Tel, firm, model)) {
        pages::RenderModelPage(DM->Tel, DM->Pars, form->ProgramFolder, form->TempPagePath,
                               form->PagePhotoName);
        form->MainFrame1->Navigate(form->TempPagePath);
    } else if (!form->MainFrame1->DocumentPath().isEmpty()) {
        form->MainFrame1->Navigate(form->MainFrame1->DocumentPath().toStdString());
    }
}

}  // namespace silvar::ui

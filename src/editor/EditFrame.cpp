#include "editor/EditFrame.h"

#include <QLabel>
#include <QPushButton>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/param_value.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "editor/PhotoPicture.h"
#include "editor/record_check.h"
#include "pages/MainFrame.h"
#include "platform/text.h"
#include "ui/ButtonBar.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "ui/timing_trace.h"

namespace silvar::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

db::Table& Tel() { return DM->Tel; }
int ParamCount() { return DM->Pars.RecordCount(); }

bool Editing() {
    const auto s = Tel().State();
    return s == db::DataSetState::Edit || s == db::DataSetState::Insert;
}

[[noreturn]] void MemoFault() { FatalExit(U("ERROR Unit2 IN 593-601 LINES!")); }

QString Title() { return FromUtf8(program::kApplicationTitle); }

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// ---- creation and end (the frame's layout: EditFrameLayout.cpp)

TEditFrame::~TEditFrame() {
    // The bar's buttons draw from the image lists: they go first.
    delete Panel1;
    if (DM) DM->ClearParamFields = nullptr;
    if (MainForm) {
        MainForm->RefillEditorFields = nullptr;
        MainForm->SettleEditorEdits = nullptr;
    }
}

// ---- opening and the menu commands

TEditFrame* TEditFrame::Instance() {
    return MainForm ? qobject_cast<TEditFrame*>(MainForm->EditFrame.data()) : nullptr;
}

TEditFrame* TEditFrame::ShowEditFrame(int mode) {
    TEditFrame* frame = Instance();
    if (!frame) {
        frame = new TEditFrame(MainForm->ClientArea);
        MainForm->PlaceInClientArea(frame);
        MainForm->EditFrame = frame;
        DM->ClearParamFields = [frame] { frame->ClearParamFields(); };
        MainForm->RefillEditorFields = [frame] { frame->ShowCurrentRecord(); };
        MainForm->SettleEditorEdits = [frame] {
            return !frame->isVisible() || frame->SettlePendingEdits();
        };
    }
    frame->show();
    frame->repaint();
    MainForm->SetUiMode(1);
    MainForm->MainFrame1->hide();
    if (mode == 1) {
        Tel().Insert();
        MainForm->Panel2->setEnabled(false);
        for (TPictureButton* b : {frame->Image4, frame->Image3, frame->Image2, frame->Image1})
            b->setEnabled(false);
    } else if (mode == 0) {
        Tel().Edit();
        frame->Image5->setEnabled(false);
    }
    frame->DataChange();
    return frame;
}

void TEditFrame::N1Click() {
    ShowEditFrame(1);
    MainForm->SetStatusText(text::Utf8ToCp1251("Добавление модели телефона в БД..."));
}

void TEditFrame::N4Click() {
    // Chosen again while the editor is open: the fields are about to be
    // reloaded, so what was typed is asked about first.
    if (TEditFrame* open = Instance(); open && open->isVisible() && !open->SettlePendingEdits())
        return;
    ShowEditFrame(0)->LoadParamFields();
    MainForm->SetStatusText(text::Utf8ToCp1251("Редактирование полей/записей БД..."));
}

// ---- the parameter fields

QLineEdit* TEditFrame::ParamField(int n) const {
    return findChild<QLineEdit*>(QStringLiteral("Edit") + QString::number(n + 1));
}

bool TEditFrame::SetParamField(int n, const QString& text) {
    QLineEdit* field = ParamField(n);
    if (!field) return false;
    field->setText(text);
    field->setCursorPosition(0);  // a long value shows its beginning
    return true;
}

void TEditFrame::LoadParamFields() {
    // A memo another tool wrote may hold a character Windows-1251 has not:
    // it is read as stored (its separators are the same bytes in UTF-8) and
    // each value shown as the value lists show it. Storing such a character
    // is refused with the field's name, as for a typed one.
    const std::string stored = Tel().FieldAsStoredText(catalog::kParams);
    const bool fits = text::FitsCp1251(stored);
    const std::string memo = fits ? text::Utf8ToCp1251(stored) : stored;
    // An empty memo has no values: the fields must not keep another model's.
    if (memo.empty()) return ClearParamFields();
    const auto entries = catalog::ReadParamsMemo(memo, ParamCount());
    if (!entries) MemoFault();
    for (const catalog::ParamEntry& e : *entries) {
        const std::string shown = catalog::ShownValue(e.Value);
        if (!SetParamField(e.Id, fits ? FromCp1251(shown) : QString::fromUtf8(shown))) MemoFault();
    }
    RememberShown();
}

void TEditFrame::ClearParamFields() {
    const int n = ParamCount();
    for (int i = 0; i < n; ++i) SetParamField(i, QString());
    RememberShown();
}

void TEditFrame::StoreParamFields() {
    const int n = ParamCount();
    std::vector<std::string> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (const QLineEdit* field = ParamField(i))
            values[static_cast<size_t>(i)] = catalog::StoredValueFromTyped(Utf8(field->text()));
    Tel().SetMemoText(catalog::kParams, catalog::WriteParamsMemo(n, values));
}

bool TEditFrame::RefuseStore() {
    struct Checked {
        const QLineEdit* field;
        QString caption;
        editor::FieldKind kind;
    };
    std::vector<Checked> fields = {{DBEdit1, TEditFrame::RowLabel(0), editor::FieldKind::Maker},
                                   {DBEdit2, TEditFrame::RowLabel(1), editor::FieldKind::Model}};
    for (int i = 0; i < catalog::kParamCount; ++i)
        if (const QLineEdit* f = ParamField(i))
            fields.push_back({f, ParamCaption(i), editor::FieldKind::Parameter});
    for (const Checked& c : fields) {
        const auto refusal = editor::RefusalOf(c.caption.toUtf8().toStdString(),
                                               c.field->text().toUtf8().toStdString(), c.kind);
        if (refusal) {
            ShowMessage(Title(), FromUtf8(*refusal), MsgIcon::Warning, window());
            return true;
        }
    }
    return false;
}

// ---- unstored edits

std::vector<std::string> TEditFrame::ShownTexts() const {
    std::vector<std::string> texts = {Utf8(DBEdit1->text()), Utf8(DBEdit2->text())};
    for (int i = 0; i < catalog::kParamCount; ++i)
        if (const QLineEdit* f = ParamField(i)) texts.push_back(Utf8(f->text()));
    return texts;
}

void TEditFrame::RememberShown() { pending_.Remember(ShownTexts()); }

bool TEditFrame::HasPendingEdits() const { return pending_.Pending(ShownTexts(), photoPending_); }

bool TEditFrame::SettlePendingEdits() {
    if (!HasPendingEdits()) return true;
    switch (AskQuestion(window(), Title(), FromUtf8(editor::kSaveChangesQuestion),
                        QuestionButtons::YesNoCancel, QuestionAnswer::Yes)) {
        case QuestionAnswer::Yes:
            return StoreRecord(false);
        case QuestionAnswer::No:
            Tel().Cancel();
            ShowCurrentRecord();
            return true;
        case QuestionAnswer::Cancel:
            break;
    }
    return false;
}

bool TEditFrame::StoreRecord(bool rebuildTree) {
    // A record without a maker or model would stand nameless in the tree.
    if (const auto missing = editor::MissingNameRefusal(Tel().FieldAsText(catalog::kFirm),
                                                        Tel().FieldAsText(catalog::kModel))) {
        ShowMessage(Title(), FromUtf8(*missing), MsgIcon::Warning, window());
        return false;
    }
    if (RefuseStore()) return false;
    const bool inserting = Tel().State() == db::DataSetState::Insert;
    if (!rebuildTree) rebuildTree = inserting || pending_.NameChanged(ShownTexts());
    if (Tel().State() == db::DataSetState::Browse) Tel().Edit();
    TimingTrace::Begin("editor store");
    StoreParamFields();
    StorePhoto();
    if (rebuildTree) MainForm->TreeCacheOutdated();
    Tel().Post();
    TimingTrace::Step("posted");
    if (rebuildTree)
        RebuildTreeShowing(Tel().FieldAsText(catalog::kFirm), Tel().FieldAsText(catalog::kModel));
    DataChange();
    RememberShown();
    return true;
}

void TEditFrame::RebuildTreeShowing(const std::string& maker, const std::string& model) {
    TModelTreeModel& tree = *MainForm->TreeModel;
    const std::vector<std::string> expanded = tree.ExpandedMakers(*MainForm->TreeView1);
    // The rebuild walks the table: the record that was current is found again after it.
    const int64_t current = Tel().Bookmark();
    MainForm->UpdateModelTree();
    TimingTrace::Step("tree updated");
    Tel().GotoBookmark(current);
    // Expanding a maker tells its count in the status line; the line keeps
    // what the editor shows there.
    const QString status = MainForm->StatusText();
    tree.ExpandMakers(*MainForm->TreeView1, expanded);
    const QModelIndex edited = tree.FindModel(maker, model);
    if (edited.isValid()) {
        MainForm->TreeView1->expand(edited.parent());
        MainForm->TreeView1->setCurrentIndex(edited);
        MainForm->TreeView1->scrollTo(edited);
    }
    MainForm->Label1->setText(status);
    TimingTrace::Step("tree shown");
}

// ---- the bar

void TEditFrame::DataChange() {
    DBEdit1->DataChange();
    DBEdit2->DataChange();
    photoPending_ = false;
    photoBytes_.clear();
    ShowPhoto(Tel().FieldAsText(catalog::kFotografy));
    RememberShown();
}

void TEditFrame::ShowCurrentRecord() {
    DataChange();
    LoadParamFields();
}

void TEditFrame::Image1Click() {
    if (!SettlePendingEdits()) return;
    Tel().Last();
    ShowCurrentRecord();
}

void TEditFrame::Image2Click() {
    if (!SettlePendingEdits()) return;
    Tel().Prior();
    ShowCurrentRecord();
}

void TEditFrame::Image3Click() {
    if (!SettlePendingEdits()) return;
    Tel().Next();
    ShowCurrentRecord();
}

void TEditFrame::Image4Click() {
    if (!SettlePendingEdits()) return;
    Tel().First();
    ShowCurrentRecord();
}

void TEditFrame::Image5Click() {
    if (!SettlePendingEdits()) return;
    Tel().Insert();
    ClearParamFields();
    DataChange();
}

void TEditFrame::Image6Click() {
    const bool inserting = Tel().State() == db::DataSetState::Insert;
    // An empty table has nothing to ask about: the delete says so itself.
    if (inserting || !Tel().IsEmpty()) {
        const std::string question =
            editor::DeleteQuestion(Utf8(DBEdit1->text()), Utf8(DBEdit2->text()), inserting);
        if (AskQuestion(window(), Title(), FromUtf8(question), QuestionButtons::YesNo,
                        QuestionAnswer::No) != QuestionAnswer::Yes)
            return;
    }
    Tel().Delete();
    // The tree must not list the deleted model; it shows the record that
    // became current.
    if (!inserting)
        RebuildTreeShowing(Tel().FieldAsText(catalog::kFirm), Tel().FieldAsText(catalog::kModel));
    ShowCurrentRecord();
}

void TEditFrame::Image7Click() { Tel().Edit(); }

void TEditFrame::Image8Click() {
    if (!Editing() && !HasPendingEdits()) return;
    StoreRecord(false);
}

void TEditFrame::Image9Click() {
    Tel().Cancel();
    ShowCurrentRecord();
}

void TEditFrame::Image10Click() {
    if (!SettlePendingEdits()) return;
    Tel().Refresh();
    ShowCurrentRecord();
}

bool TEditFrame::StoreOnOk() {
    const std::string maker = Tel().FieldAsText(catalog::kFirm);
    const std::string model = Tel().FieldAsText(catalog::kModel);
    if (maker.empty() || model.empty()) {
        // Nothing to store; but what was typed is not dropped without a word.
        if (HasPendingEdits()) {
            ShowMessage(Title(), FromUtf8(*editor::MissingNameRefusal(maker, model)),
                        MsgIcon::Warning, window());
            return false;
        }
        Tel().Cancel();
        return true;
    }
    if (Editing() || HasPendingEdits()) return StoreRecord(true);
    RebuildTreeShowing(maker, model);
    return true;
}

void TEditFrame::Image11Click(TPictureButton* sender) {
    clickHandled_ = true;
    if (sender == Image11) {
        if (!StoreOnOk()) return;  // the editor stays open with what was typed
    } else {
        if (!SettlePendingEdits()) return;
        Tel().Cancel();
        DataChange();
    }
    CloseEditor();
}

void TEditFrame::CloseEditor() {
    MainForm->MainFrame1->Navigate(program::Path(MainForm->ProgramFolder, program::kStartPage));
    hide();
    MainForm->MainFrame1->show();
    MainForm->SetUiMode(2);
    if (!MainForm->Panel2->isEnabled()) {
        MainForm->Panel2->setEnabled(true);
        for (TPictureButton* b : {Image4, Image3, Image2, Image1}) b->setEnabled(true);
    }
    if (!Image5->isEnabled()) Image5->setEnabled(true);
    // Counted after the store: a model just added is in the count.
    MainForm->SetStatusText(program::ModelCountText(Tel().RecordCount()));
}

void TEditFrame::Image11MouseUp() {
    if (std::exchange(clickHandled_, false)) return;
    if (Tel().FieldAsText(catalog::kFirm).empty() || Tel().FieldAsText(catalog::kModel).empty())
        return;
    if (Editing() || HasPendingEdits())
        StoreRecord(true);
    else
        RebuildTreeShowing(Tel().FieldAsText(catalog::kFirm), Tel().FieldAsText(catalog::kModel));
}

void TEditFrame::Image12MouseUp() {
    if (std::exchange(clickHandled_, false)) return;
    if (!SettlePendingEdits()) return;
    Tel().Cancel();
    DataChange();
}

void TEditFrame::Panel1MouseMove() { Panel1->Panel1MouseMove(); }

void TEditFrame::Panel1Resize() { Panel1->Panel1Resize(); }

void TEditFrame::DrawNormalFace(const TImageList& list, TPictureButton* button, int face) {
    button->DrawNormalFace(list, face);
}

// ---- the photo

void TEditFrame::ShowPhoto(const std::string& bytes) {
    const QPixmap pm = PhotoPixmap(bytes);
    if (pm.isNull()) {
        PhotoImage->setPixmap(QPixmap());
        PhotoImage->setText(U("Нет\nфотографии"));
    } else {
        PhotoImage->setText(QString());
        PhotoImage->setPixmap(pm);
    }
    PhotoRemove->setEnabled(!pm.isNull());
}

void TEditFrame::ChoosePhoto() {
    const QString path = GetOpenFileName(window(), U("Фотография модели"), QString(),
                                         U("Рисунки (*.gif *.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty()) return;
    PhotoFromFile photo = ReadPhotoFile(path);  // throws with the reason: nothing changes
    if (photo.incomplete &&
        AskQuestion(window(), Title(), FromUtf8(editor::IncompletePictureQuestion(Utf8(path))),
                    QuestionButtons::YesNo, QuestionAnswer::No) != QuestionAnswer::Yes)
        return;
    // Like typing into the maker or model box, a new photo starts an edit.
    if (Tel().State() == db::DataSetState::Browse) Tel().Edit();
    photoBytes_ = std::move(photo.gif);
    photoPending_ = true;
    ShowPhoto(photoBytes_);
}

void TEditFrame::RemovePhoto() {
    if (Tel().State() == db::DataSetState::Browse) Tel().Edit();
    photoBytes_.clear();
    photoPending_ = true;
    ShowPhoto(photoBytes_);
}

void TEditFrame::StorePhoto() {
    if (photoPending_) Tel().SetBlob(catalog::kFotografy, photoBytes_);
}

}  // namespace silvar::ui

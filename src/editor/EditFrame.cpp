#include "editor/EditFrame.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/memo.h"
#include "catalog/param_value.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "editor/PhotoPicture.h"
#include "editor/record_check.h"
#include "pages/MainFrame.h"
#include "platform/text.h"
#include "ui/ButtonBar.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "ui/artwork.h"

namespace silvar::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString RowLabel(size_t row) { return FromCp1251(catalog::FrameRowLabels()[row]); }

// The field of parameter n stands beside the parameter's own row label, in
// the group box of its group, as in the criteria frame.
QString ParamCaption(int n) { return RowLabel(static_cast<size_t>(n) + 2); }

// The group boxes in focus order: name, caption, left, top, height, group
// number of the catalogue.
struct GroupPlace {
    const char* name;
    const char* caption;
    int left, top, height, group;
};
constexpr int kLeftColumn = 5, kRightColumn = 266, kGroupWidth = 256;
const GroupPlace kGroups[] = {
    {"GroupBox1", " Общие сведения: ", kLeftColumn, 5, 160, 1},
    {"GroupBox2", " Внешнии характиристики: ", kLeftColumn, 165, 144, 2},
    {"GroupBox3", " Аккумулятор и время работы: ", kLeftColumn, 309, 124, 3},
    {"GroupBox4", " Дисплей и меню: ", kLeftColumn, 433, 204, 4},
    {"GroupBox6", " Вызов: ", kLeftColumn, 637, 164, 6},
    {"GroupBox5", " Функции: ", kRightColumn, 5, 464, 5},
    {"GroupBox7", "Поддержка технологий: ", kRightColumn, 469, 204, 7},
    {"GroupBox8", " Прочее: ", kRightColumn, 673, 124, 8},
};
constexpr int kLabelLeft = 8, kFieldLeft = 150, kFieldWidth = 100, kFieldHeight = 19;
// The scroll area's content: both columns and the 5-pixel spacer under them.
constexpr int kContentBottom = 801, kSpacer = 5;
// The photo's picture stands right of the two columns.
constexpr int kPhotoLeft = kRightColumn + kGroupWidth + 5, kPhotoTop = 10;

QFont CaptionFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);  // 8 points at 96 dots per inch
    return f;
}

QLabel* Caption(QWidget* parent, const QString& text, int y) {
    auto* label = new QLabel(text, parent);
    label->setFont(CaptionFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
    label->setPalette(pal);
    label->setGeometry(kLabelLeft, y, kFieldLeft - kLabelLeft - 2, kFieldHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void PlaceField(QLineEdit* field, const QString& caption, int y) {
    field->setGeometry(kFieldLeft, y, kFieldWidth, kFieldHeight);
    QString name = caption;
    if (name.endsWith(':')) name.chop(1);
    field->setAccessibleName(name.trimmed());
}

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

// ---- creation

TEditFrame::TEditFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("EditFrame");
    const qreal dpr = devicePixelRatioF();
    ImageList3 = artwork::EditorBarFaces(dpr);
    ImageList2 = artwork::LargeBarFaces(dpr);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(5, 5, 5, 5);
    ScrollBox1 = new QScrollArea(Panel2);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->viewport()->setAutoFillBackground(false);
    ScrollBox1->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName("ScrollBox1Content");
    content->setAutoFillBackground(false);
    content->setFixedSize(kPhotoLeft + catalog::kPhotoWidth + 5, kContentBottom + kSpacer);
    Bevel1 = new QWidget(content);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(0, kContentBottom, content->width(), kSpacer);
    ScrollBox1->setWidget(content);
    panelLayout->addWidget(ScrollBox1);
    layout->addWidget(Panel2, 1);

    CreateGroups();
    CreateBar();
    layout->addWidget(Panel1);
}

TEditFrame::~TEditFrame() {
    // The bar's buttons draw from the image lists: they go first.
    delete Panel1;
    if (DM) DM->ClearParamFields = nullptr;
    if (MainForm) {
        MainForm->RefillEditorFields = nullptr;
        MainForm->SettleEditorEdits = nullptr;
    }
}

void TEditFrame::CreateGroups() {
    QWidget* content = ScrollBox1->widget();
    std::array<QGroupBox**, 9> boxes = {nullptr,    &GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4,
                                        &GroupBox5, &GroupBox6, &GroupBox7, &GroupBox8};
    for (const GroupPlace& g : kGroups) {
        auto* box = new QGroupBox(U(g.caption), content);
        box->setObjectName(g.name);
        box->setGeometry(g.left, g.top, kGroupWidth, g.height);
        *boxes[static_cast<size_t>(g.group)] = box;

        int y = 19;
        if (g.group == 1) {
            // The photo row, then maker and model.
            Caption(box, U("Фотография"), 16);
            PhotoChoose = new QPushButton(U("Выбрать..."), box);
            PhotoChoose->setObjectName("PhotoChoose");
            PhotoChoose->setAccessibleName(U("Выбрать фотографию"));
            PhotoChoose->setFont(CaptionFont());
            PhotoChoose->setGeometry(kFieldLeft, 16, 56, kFieldHeight);
            PhotoRemove = new QPushButton(U("Убрать"), box);
            PhotoRemove->setObjectName("PhotoRemove");
            PhotoRemove->setAccessibleName(U("Убрать фотографию"));
            PhotoRemove->setFont(CaptionFont());
            PhotoRemove->setGeometry(kFieldLeft + 58, 16, kFieldWidth - 58, kFieldHeight);
            connect(PhotoChoose, &QPushButton::clicked, this, [this] { ChoosePhoto(); });
            connect(PhotoRemove, &QPushButton::clicked, this, [this] { RemovePhoto(); });
            DBEdit1 = new TDBEdit(box, "DBEdit1", DM->TelDataSource, std::string(catalog::kFirm));
            Caption(box, RowLabel(0), 35)->setBuddy(DBEdit1);
            PlaceField(DBEdit1, RowLabel(0), 35);
            DBEdit2 = new TDBEdit(box, "DBEdit2", DM->TelDataSource, std::string(catalog::kModel));
            Caption(box, RowLabel(1), 56)->setBuddy(DBEdit2);
            PlaceField(DBEdit2, RowLabel(1), 56);
            y = 76;
        }
        for (const catalog::ParamInfo& p : catalog::Params()) {
            if (p.group != g.group) continue;
            auto* field = new QLineEdit(box);
            field->setObjectName(QString::fromStdString(catalog::EditorFieldName(p.id)));
            // Like typing into the maker or model box, typing a value starts
            // an edit of a browsing record, so what is typed can be stored.
            connect(field, &QLineEdit::textEdited, this, [] {
                if (Tel().State() == db::DataSetState::Browse) Tel().Edit();
            });
            Caption(box, ParamCaption(p.id), y)->setBuddy(field);
            PlaceField(field, ParamCaption(p.id), y);
            y += 20;
        }
    }
    PhotoImage = new QLabel(content);
    PhotoImage->setObjectName("PhotoImage");
    PhotoImage->setAccessibleName(U("Фотография модели"));
    PhotoImage->setAlignment(Qt::AlignCenter);
    PhotoImage->setFont(CaptionFont());
    PhotoImage->setFrameShape(QFrame::Box);
    PhotoImage->setGeometry(kPhotoLeft, kPhotoTop, catalog::kPhotoWidth + 2,
                            catalog::kPhotoHeight + 2);
}

void TEditFrame::CreateBar() {
    Panel1 = new TButtonBar(this, "Panel1");
    struct Small {
        TPictureButton** button;
        const char* name;
        const char* action;
        void (TEditFrame::*click)();
    };
    const Small small[] = {
        {&Image1, "Image1", "Последняя запись", &TEditFrame::Image1Click},
        {&Image2, "Image2", "Предыдущая запись", &TEditFrame::Image2Click},
        {&Image3, "Image3", "Следующая запись", &TEditFrame::Image3Click},
        {&Image4, "Image4", "Первая запись", &TEditFrame::Image4Click},
        {&Image5, "Image5", "Добавить запись", &TEditFrame::Image5Click},
        {&Image6, "Image6", "Удалить запись", &TEditFrame::Image6Click},
        {&Image7, "Image7", "Редактировать запись", &TEditFrame::Image7Click},
        {&Image8, "Image8", "Сохранить запись", &TEditFrame::Image8Click},
        {&Image9, "Image9", "Отменить изменения", &TEditFrame::Image9Click},
        {&Image10, "Image10", "Обновить запись", &TEditFrame::Image10Click},
    };
    int k = 0;
    for (const Small& s : small) {
        *s.button = Panel1->AddButton(s.name, U(s.action), ImageList3, 3 * k, {5 + 30 * k, 8});
        connect(*s.button, &TPictureButton::Click, this, [this, c = s.click] { (this->*c)(); });
        ++k;
    }
    Image11 = Panel1->AddRightButton("Image11", U("Сохранить и закрыть"), ImageList2, 0);
    Image12 = Panel1->AddRightButton("Image12", U("Отменить и закрыть"), ImageList2, 3);
    Image13 = Panel1->AddRightButton("Image13", U("Справка"), ImageList2, 6);
    connect(Image11, &TPictureButton::Click, this, [this] { Image11Click(Image11); });
    connect(Image12, &TPictureButton::Click, this, [this] { Image11Click(Image12); });
    connect(Image11, &TPictureButton::MouseUp, this, [this] { Image11MouseUp(); });
    connect(Image12, &TPictureButton::MouseUp, this, [this] { Image12MouseUp(); });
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
    const std::string memo = Tel().FieldAsText(catalog::kParams);
    // An empty memo has no values: the fields must not keep another model's.
    if (memo.empty()) return ClearParamFields();
    const auto entries = catalog::ReadParamsMemo(memo, ParamCount());
    if (!entries) MemoFault();
    for (const catalog::ParamEntry& e : *entries)
        if (!SetParamField(e.Id, FromCp1251(catalog::ShownValue(e.Value)))) MemoFault();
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
    std::vector<Checked> fields = {{DBEdit1, RowLabel(0), editor::FieldKind::Maker},
                                   {DBEdit2, RowLabel(1), editor::FieldKind::Model}};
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
    switch (AskQuestion(window(), Title(), U("Сохранить изменения?"),
                        QuestionButtons::YesNoCancel, QuestionAnswer::Yes)) {
        case QuestionAnswer::Yes:
            if (const auto missing = editor::MissingNameRefusal(Tel().FieldAsText(catalog::kFirm),
                                                                Tel().FieldAsText(catalog::kModel))) {
                ShowMessage(Title(), FromUtf8(*missing), MsgIcon::Warning, window());
                return false;
            }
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
    if (RefuseStore()) return false;
    const bool inserting = Tel().State() == db::DataSetState::Insert;
    if (!rebuildTree) rebuildTree = inserting || pending_.NameChanged(ShownTexts());
    if (Tel().State() == db::DataSetState::Browse) Tel().Edit();
    StoreParamFields();
    StorePhoto();
    Tel().Post();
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
    MainForm->RebuildModelTree();
    Tel().GotoBookmark(current);
    tree.ExpandMakers(*MainForm->TreeView1, expanded);
    const QModelIndex edited = tree.FindModel(maker, model);
    if (!edited.isValid()) return;
    MainForm->TreeView1->expand(edited.parent());
    MainForm->TreeView1->setCurrentIndex(edited);
    MainForm->TreeView1->scrollTo(edited);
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
    if (!inserting) {
        // The tree must not list the deleted model.
        const int64_t current = Tel().Bookmark();
        TModelTreeModel& tree = *MainForm->TreeModel;
        const std::vector<std::string> expanded = tree.ExpandedMakers(*MainForm->TreeView1);
        MainForm->RebuildModelTree();
        Tel().GotoBookmark(current);
        tree.ExpandMakers(*MainForm->TreeView1, expanded);
    }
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
        AskQuestion(window(), Title(),
                    U("Рисунок в файле «") + path +
                        U("» неполный: файл обрывается раньше конца рисунка, и его недостающая "
                          "часть будет пустой или серой. Всё равно взять этот рисунок?"),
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

// The record editor's layout: its group boxes with the labelled fields, the
// photo row and the bar with its buttons (the behaviour: EditFrame.cpp).
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

#include "app/Application.h"
#include "app/DataModule.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "editor/EditFrame.h"
#include "platform/dataset.h"
#include "app/MainKeys.h"
#include "editor/EditorHelp.h"
#include "ui/ButtonBar.h"
#include "ui/FrameButtons.h"
#include "ui/CaptionFit.h"
#include "ui/PictureButton.h"
#include "ui/artwork.h"

namespace silvar::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

db::Table& Tel() { return DM->Tel; }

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
    FitCaption(label);
    return label;
}

void PlaceField(QLineEdit* field, const QString& caption, int y) {
    field->setGeometry(kFieldLeft, y, kFieldWidth, kFieldHeight);
    QString name = caption;
    if (name.endsWith(':')) name.chop(1);
    field->setAccessibleName(name.trimmed());
}

}  // namespace

QString TEditFrame::RowLabel(size_t row) { return FromCp1251(catalog::FrameRowLabels()[row]); }

// The field of parameter n stands beside the parameter's own row label, in
// the group box of its group, as in the criteria frame.
QString TEditFrame::ParamCaption(int n) { return RowLabel(static_cast<size_t>(n) + 2); }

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
    connect(Image13, &TPictureButton::Click, this, [this] { ShowEditorHelp(this); });
    // The keys of the main window press these: Esc the cross, F1 the help,
    // Delete the delete button (with its question).
    SetFrameButtons(this, {Image12, Image13, Image6});
    Image6->setToolTip(HintWithKey(Image6->accessibleName(), U("Delete")));
    Image12->setToolTip(HintWithKey(Image12->accessibleName(), U("Esc")));
    Image13->setToolTip(HintWithKey(Image13->accessibleName(), U("F1")));
}

}  // namespace silvar::ui

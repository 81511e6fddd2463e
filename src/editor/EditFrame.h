#pragma once
// TEditFrame: the record editor. Shows the current record of Tel as 69
// labelled fields in eight group boxes (maker and model bound to the record,
// the 67 parameters filled from and written into its memo by explicit
// operations), a photo row, and the bar of picture buttons that moves through
// the table, changes it and closes the editor. Created on first use in the
// main window's client area and hidden between uses.
#include <QLineEdit>
#include <QWidget>
#include <string>
#include <vector>

#include "editor/DBEdit.h"
#include "editor/pending_edits.h"
#include "ui/ImageList.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace silvar::ui {

class TButtonBar;
class TPictureButton;

class TEditFrame : public QWidget {
    Q_OBJECT
public:
    explicit TEditFrame(QWidget* parent);
    ~TEditFrame() override;

    // The one instance, held in the main window's EditFrame; null before the
    // editor is first opened.
    static TEditFrame* Instance();
    // Creates the frame if needed and shows it in place of the browser frame:
    // mode 1 starts adding a record, mode 0 editing the current one.
    static TEditFrame* ShowEditFrame(int mode);
    // The menu commands "Добавить" and "Редактировать".
    static void N1Click();
    static void N4Click();

    // ---- the parameter fields; N is the record count of Pars
    void LoadParamFields();
    void ClearParamFields();
    void StoreParamFields();
    // Sets the text of the field of entry n ("Edit" + (n+1)); false when the
    // frame has no such field.
    bool SetParamField(int n, const QString& text);

    // ---- unstored edits
    // Some box shows another text than when it last followed the record, or
    // a photo was chosen or removed.
    bool HasPendingEdits() const;
    // Before the record is left (a move, refresh, insert, a choice in the
    // tree, closing the editor or the program): with unstored edits asks
    // "Сохранить изменения?"; Да stores every field and posts, Нет drops the
    // edits. False when the user stays (Отмена, or a store that was refused).
    bool SettlePendingEdits();

    // ---- the bar's operations
    void Image1Click();   // last record
    void Image2Click();   // prior
    void Image3Click();   // next
    void Image4Click();   // first record
    void Image5Click();   // insert
    void Image6Click();   // delete
    void Image7Click();   // edit
    void Image8Click();   // store and post
    void Image9Click();   // cancel
    void Image10Click();  // refresh
    // Closes the editor; the click handler of Image11 and Image12. A check
    // mark whose record would be refused keeps the editor open.
    void Image11Click(TPictureButton* sender);
    // A release over the check mark without its click: stores the record
    // and rebuilds the tree, the editor stays open.
    void Image11MouseUp();
    // A release over the cross without its click: cancels the pending change
    // (asking first when edits would be lost).
    void Image12MouseUp();
    void Panel1MouseMove();
    void Panel1Resize();
    static void DrawNormalFace(const TImageList& list, TPictureButton* button, int face);

    // ---- the photo row
    void ChoosePhoto();
    void RemovePhoto();
    // The photo that the next store writes, when one was chosen or removed.
    bool PhotoPending() const { return photoPending_; }

    // The maker and model boxes, the photo and its pending change follow the
    // current record again (after every move of the table).
    void DataChange();

    // ---- controls
    TButtonBar* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Bevel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QGroupBox* GroupBox8 = nullptr;
    TDBEdit* DBEdit1 = nullptr;  // FIRM
    TDBEdit* DBEdit2 = nullptr;  // MODEL
    QLabel* PhotoImage = nullptr;
    QPushButton* PhotoChoose = nullptr;
    QPushButton* PhotoRemove = nullptr;
    TPictureButton* Image1 = nullptr;
    TPictureButton* Image2 = nullptr;
    TPictureButton* Image3 = nullptr;
    TPictureButton* Image4 = nullptr;
    TPictureButton* Image5 = nullptr;
    TPictureButton* Image6 = nullptr;
    TPictureButton* Image7 = nullptr;
    TPictureButton* Image8 = nullptr;
    TPictureButton* Image9 = nullptr;
    TPictureButton* Image10 = nullptr;
    TPictureButton* Image11 = nullptr;
    TPictureButton* Image12 = nullptr;
    TPictureButton* Image13 = nullptr;
    TImageList ImageList3;  // 30 faces of 20 x 20 for Image1..Image10
    TImageList ImageList2;  // 9 faces of 50 x 50 for Image11..Image13

private:
    // The row label of the maker (0), the model (1) or parameter n (n + 2),
    // and the label beside parameter n's field.
    static QString RowLabel(size_t row);
    static QString ParamCaption(int n);
    void CreateGroups();
    void CreateBar();
    // Shows the message and returns true when a field holds a text the
    // record cannot take; nothing is stored then.
    bool RefuseStore();
    // Writes every field into the current record and posts it (putting a
    // browsing record into edit state first); the tree follows a changed name.
    // False when a field is refused (the message was shown) .
    bool StoreRecord(bool rebuildTree);
    // The store of the check mark: false keeps the editor open.
    bool StoreOnOk();
    // The close of the check mark and the cross: start page, UI mode 2.
    void CloseEditor();
    // Shows the current record in every box.
    void ShowCurrentRecord();
    // The boxes' texts (UTF-8): maker, model, then the parameters.
    std::vector<std::string> ShownTexts() const;
    void RememberShown();
    // The tree built anew, its expanded makers kept and the model selected.
    void RebuildTreeShowing(const std::string& maker, const std::string& model);
    void StorePhoto();
    void ShowPhoto(const std::string& bytes);
    QLineEdit* ParamField(int n) const;

    bool photoPending_ = false;
    std::string photoBytes_;
    editor::PendingEdits pending_;
    // The check mark's or cross's click has done the whole work: the mouse-up
    // that follows it does nothing more.
    bool clickHandled_ = false;
};

}  // namespace silvar::ui

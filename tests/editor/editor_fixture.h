#pragma once
// The record editor's tests: the running main window on a real catalog file,
// its menu commands, real clicks on the bar's buttons and typing into the
// boxes; questions of the dialog seam answered from a queue. Controls are
// found by their object names.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <deque>
#include <filesystem>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/FormLoad.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/gif_writer.h"
#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "catalog/tree_cache_writer.h"
#include "editor/EditFrame.h"
#include "editor/PhotoPicture.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/program_window.h"
#include "support/foreign_text.h"
#include "support/questions.h"
#include "support/temp_dir.h"
#include "ui/ButtonBar.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"

namespace silvar::ui {
namespace editor_test {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

struct Row {
    std::string firm, model, memo;  // Windows-1251
};

// A memo whose entry n holds prefix + n.
inline std::string Memo(const std::string& prefix) {
    std::vector<std::string> values;
    for (int n = 0; n < catalog::kParamCount; ++n) values.push_back(prefix + std::to_string(n));
    return catalog::WriteParamsMemo(catalog::kParamCount, values);
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"system", "main/img", "userprofile"})
            fs::create_directories(dir_ / d);
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        {
            db::Database database;
            database.AddParam("PATH=" + dir_.path() + "/system/");
            database.Connect();
            catalog::WriteParsRows(database);
        }
        WriteFile(dir_ / "main/index.htm", "<html><body>start</body></html>");
        WriteFile(dir_ / "main/template.htm",
                  "<html><body>phonename <img src=\"imagefilename\"> STANDART</body></html>");
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m.text); });
        // Each question takes the next answer a test queued; one more fails.
        SetQuestionAnswerer([this](const DialogQuestion& q) {
            questions_.push_back(q.text);
            if (answers_.empty()) {
                ADD_FAILURE() << "an unexpected question: " << q.text.toStdString();
                return QuestionAnswer::Cancel;
            }
            const QuestionAnswer a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }

    void TearDown() override {
        SetFileDialogAnswerer(nullptr);
        silvar::testing::EndProgramWindow(form_);
        EXPECT_TRUE(answers_.empty()) << "answers left: a question was not asked";
        silvar::testing::QuestionsFailTheTest();
        SetMessageAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    void Add(const std::vector<Row>& rows) {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const Row& r : rows) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, r.firm);
            tel.SetFieldText(catalog::kModel, r.model);
            tel.SetMemoText(catalog::kParams, r.memo);
            tel.Post();
        }
    }

    // The program as it starts: the window, the data module, shown.
    TMainForm& Start() {
        form_ = silvar::testing::MakeProgramWindow();
        form_->resize(1000, 700);
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    // A choice in the tree: the model's page, then mode 0.
    void Choose(const std::string& firm, const std::string& model) {
        ASSERT_TRUE(catalog::LocateModel(DM->Tel, firm, model));
        form_->ShowModelPage();
    }

    TEditFrame& Frame() {
        TEditFrame* f = TEditFrame::Instance();
        EXPECT_NE(f, nullptr);
        return *f;
    }
    void Add() {
        form_->N1->trigger();
        QApplication::processEvents();
    }
    void EditCurrent() {
        form_->N4->trigger();
        QApplication::processEvents();
    }
    TPictureButton* Button(const char* name) {
        auto* b = Frame().findChild<TPictureButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    void Click(const char* name, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(Button(name), button);
    }
    QLineEdit* Field(const char* name) {
        auto* e = Frame().findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    QLineEdit* Param(int n) { return Field(catalog::EditorFieldName(n).c_str()); }
    // Typing as a user does: into the box that has the focus.
    // Each character as a key press carrying its text (Cyrillic included).
    void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->end(false);  // after what the box shows
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(box, &release);
        }
    }
    void Type(const char* name, const char* utf8) { Type(Field(name), QString::fromUtf8(utf8)); }

    // What is stored, read through a connection of its own.
    std::vector<Row> Stored() {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        std::vector<Row> rows;
        for (tel.First(); !tel.Eof(); tel.Next())
            rows.push_back({tel.FieldAsText(catalog::kFirm), tel.FieldAsText(catalog::kModel),
                            tel.FieldAsText(catalog::kParams)});
        return rows;
    }
    std::string StoredPhoto(const std::string& model) {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        EXPECT_TRUE(tel.Locate(catalog::kModel, model));
        return tel.FieldAsText(catalog::kFotografy);
    }
    std::vector<std::string> Models() {
        std::vector<std::string> out;
        for (const Row& r : Stored()) out.push_back(r.model);
        return out;
    }
    // The tree as "maker/model" lines, and the cache file's bytes.
    std::vector<std::string> TreeModels() {
        std::vector<std::string> out;
        const catalog::ModelTree& tree = form_->TreeModel->Tree();
        tree.ForEachInTreeOrder([&](catalog::ModelTree::NodeId id) {
            if (tree.IsModel(id))
                out.push_back(std::string(tree.Text(tree.Parent(id))) + "/" +
                              std::string(tree.Text(id)));
        });
        return out;
    }
    // The cache is written in the background: read once it is on the disk.
    std::string Cache() {
        catalog::WaitForTreeCacheWrites();
        return ReadFile(dir_ / "system/phones.cfg");
    }
    bool EditorShown() { return TEditFrame::Instance() && TEditFrame::Instance()->isVisible(); }

    TempDir dir_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::vector<QString> messages_;
    std::vector<QString> questions_;
    std::deque<QuestionAnswer> answers_;
};

inline const std::vector<Row> kTwo = {{"Nokia", "3310", ""}, {"Siemens", "C35", ""}};

inline std::vector<Row> WithMemos() {
    return {
        {"Nokia", "3310", Memo("a")}, {"Siemens", "C35", Memo("b")}, {"Nokia", "8210", Memo("c")}};
}

// A picture file of the size in one colour; GIF through the program's own
// writer (the toolkit reads GIF but does not write it).
inline QString WritePicture(const std::string& path, const char* format, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const QString file = QString::fromStdString(path);
    if (std::string(format) == "GIF") {  // the toolkit reads GIF but does not write it
        const auto indexed = photo::Quantize(img.width(), img.height(),
                                             reinterpret_cast<const uint32_t*>(img.constBits()),
                                             static_cast<size_t>(img.bytesPerLine() / 4));
        WriteFile(path, photo::EncodeGif(indexed));
    } else {
        EXPECT_TRUE(img.save(file, format));
    }
    return file;
}

}  // namespace editor_test
}  // namespace silvar::ui

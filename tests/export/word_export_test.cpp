// The model card export against a real headless office per test: what the
// document holds read back through UNO and from its stored content.xml, two
// exports, the options, the office's quit, attaching, and the no-office path.
#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>
#include <filesystem>
#include <memory>

#include "export/WordExport.h"
#include "export/model_card.h"
#include "export/office_fixture.h"
#include "export/office_probe.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"

using namespace silvar;
using namespace silvar::testing;
using exporting::ModelCard;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 120000;  // a bound for a stuck office, never a speed check

// A model as the catalogue stores it (Windows-1251), with the multiplication
// sign as a character reference.
ModelCard SampleCard() {
    std::vector<std::string> values(67);
    values[0] = W("GSM 900/1800");
    values[1] = "2003";
    values[4] = "101&#215;44&#215;19";
    values[5] = W("85 г");
    values[10] = "Li-Ion";
    values[14] = W("2 ч");
    std::string memo;
    for (int n = 0; n < 67; ++n) memo += std::to_string(n) + ":" + values[n] + "|";
    return exporting::BuildModelCard(W("Сименс"), "C55", memo);
}

class WordExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = OfficeMissing(); !why.empty()) GTEST_SKIP() << why;
        ui::SetMessageAnswerer([this](const ui::DialogMessage& m) { messages.push_back(m); });
    }
    void TearDown() override {
        probe.reset();
        exporter.reset();
        ui::SetMessageAnswerer(nullptr);
    }

    ui::TWordExport& Exporter() {
        if (!exporter) exporter = std::make_unique<ui::TWordExport>(nullptr, sandbox.Settings());
        return *exporter;
    }

    // Runs one export to its end; true when the card was made.
    bool Export(const ModelCard& card) {
        QSignalSpy done(&Exporter(), &ui::TWordExport::ExportFinished);
        Exporter().Export(card);
        EXPECT_TRUE(done.wait(kWaitMs));
        sandbox.Track(Exporter().WordApplication1.OfficePid());
        const bool ok = !done.isEmpty() && done.takeFirst().at(0).toBool();
        if (!ok)
            for (const auto& m : messages)
                std::printf("message: %s\n", m.text.toUtf8().constData());
        return ok;
    }

    OfficeProbe& Probe() {
        if (!probe)
            probe = std::make_unique<OfficeProbe>(sandbox.Settings().programDir,
                                                  sandbox.Settings().pipeName);
        return *probe;
    }

    OfficeSandbox sandbox;
    std::unique_ptr<ui::TWordExport> exporter;
    std::unique_ptr<OfficeProbe> probe;
    std::vector<ui::DialogMessage> messages;
};

// The heading table, and below it the grid at the same full width, so that
// each heading stands above its two columns.
void ExpectHeaderAndGrid(const ProbeDocument& doc) {
    ASSERT_EQ(doc.tables.size(), 2u) << "the heading table, then the grid below it";
    const ProbeTable& header = doc.tables[0];
    ASSERT_EQ(header.rows, 1);
    ASSERT_EQ(header.columns, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(header.cells[0][c], exporting::kHeaderTexts[c]) << c;
        EXPECT_TRUE(header.nested[0][c].empty()) << "no table inside heading " << c;
    }
    const ProbeTable& grid = doc.tables[1];
    EXPECT_EQ(grid.rows, 6);
    EXPECT_EQ(grid.columns, 6);
    EXPECT_NEAR(grid.width, header.width, header.width / 100)
        << "the page's full width, not a third of it";
    EXPECT_EQ(doc.headerFont.name, "Tahoma");
    EXPECT_DOUBLE_EQ(doc.headerFont.size, 10);
    EXPECT_EQ(doc.headerFont.color, 0xFF0000);
}

TEST_F(WordExportTest, CardsOfAModelAndOfNoModelEachGetTheirOwnDocument) {
    ASSERT_TRUE(Export(SampleCard()));
    ASSERT_TRUE(Export(ModelCard{}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Exporter().WordApplication1.OfficeStarts(), 1)
        << "the second export reuses the connection";

    auto docs = Probe().Documents();
    ASSERT_EQ(docs.size(), 2u);
    // Sorted by title: the empty card's document first.
    EXPECT_EQ(docs[0].title, "");
    EXPECT_EQ(docs[1].title, "Сименс C55");
    for (const auto& d : docs) ExpectHeaderAndGrid(d);

    const ProbeTable& empty = docs[0].tables[1];
    for (const auto& row : empty.cells)
        for (const auto& cell : row) EXPECT_EQ(cell, "");

    const ProbeTable& grid = docs[1].tables[1];
    const std::vector<std::vector<std::string>> expected = {
        {"Производитель", "Сименс", "Размер", "101×44×19", "Тип аккумулятора", "Li-Ion"},
        {"Модель", "C55", "Вес", "85 г", "Ёмкость", ""},
        {"Стандарт", "GSM 900/1800", "Корпус", "", "Режим ожидания", ""},
        {"Год выпуска", "2003", "Сменный корпус/панель", "", "Режим разговора", ""},
        {"Уровень излучения (SAR)", "", "Тип антены", "", "Заряд батареи", "2 ч"},
        {"Ориентировочная цена ($)", "", "Форм-фактор", "", "", ""}};
    EXPECT_EQ(grid.cells, expected);
    EXPECT_EQ(docs[1].gridFont.name, "Tahoma")
        << "the grid takes the font of the paragraph it is added at";
    EXPECT_EQ(docs[1].gridFont.color, 0xFF0000);
    EXPECT_FALSE(docs[1].gridFont.bold) << "no heading row: Word's default table";

    // The stored file says the same: two tables, the grid after the heading
    // table has closed.
    const std::string xml = Probe().StoredContentXml("Сименс C55", sandbox.Dir().path());
    const size_t header = xml.find("<table:table ");
    const size_t headerEnd = xml.find("</table:table>", header);
    const size_t gridAt = xml.find("<table:table ", header + 1);
    ASSERT_NE(gridAt, std::string::npos) << xml;
    EXPECT_EQ(xml.find("<table:table ", gridAt + 1), std::string::npos);
    EXPECT_LT(xml.find("Аккумулятор и время работы:"), headerEnd);
    EXPECT_LT(headerEnd, gridAt) << "the grid stands below the heading table, not inside it";
    EXPECT_NE(xml.find("101×44×19"), std::string::npos);
    EXPECT_EQ(xml.find("&amp;#215;"), std::string::npos);
    EXPECT_NE(xml.find("Tahoma"), std::string::npos);
    EXPECT_NE(xml.find("#ff0000"), std::string::npos);

    // Spelling and grammar as you type are off, also in a document opened later.
    EXPECT_FALSE(Probe().Config("/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto"));
    EXPECT_FALSE(
        Probe().Config("/org.openoffice.Office.Linguistic/GrammarChecking", "IsAutoCheck"));
    EXPECT_FALSE(Probe().SpellOnlineIn("Сименс C55")) << "open when the options were set";
    EXPECT_FALSE(Probe().SpellOnlineInNewDocument());

    // A second program attaches to the office the first one started.
    ui::TWordExport second(nullptr, sandbox.Settings());
    QSignalSpy done(&second, &ui::TWordExport::ExportFinished);
    second.Export(ModelCard{});
    ASSERT_TRUE(done.wait(kWaitMs));
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_EQ(second.WordApplication1.OfficeStarts(), 0);
    EXPECT_EQ(Probe().TextDocumentCount(), 3);
}

TEST_F(WordExportTest, ClosingTheOfficeRunsTheQuitStepsAndTheNextExportStartsItAgain) {
    ASSERT_TRUE(Export(SampleCard()));
    // Wired as the main window wires it: the quit event runs the quit steps.
    QObject::connect(&Exporter(), &ui::TWordExport::OfficeQuit, &Exporter(),
                     [this] { Exporter().Quit(); });
    QSignalSpy quit(&Exporter(), &ui::TWordExport::OfficeQuit);
    QSignalSpy quitDone(&Exporter(), &ui::TWordExport::QuitFinished);
    const pid_t first = Exporter().WordApplication1.OfficePid();
    Probe().TerminateOffice();
    probe.reset();
    ASSERT_TRUE(quitDone.wait(kWaitMs));
    EXPECT_EQ(quit.count(), 1) << "one quit event, however the office tells it";
    EXPECT_TRUE(messages.empty()) << "an office that has gone quits without an error";
    EXPECT_FALSE(Exporter().WordApplication1.Connected());
    EXPECT_NE(kill(first, 0), 0) << "the office process has ended";

    ASSERT_TRUE(Export(ModelCard{}));
    EXPECT_EQ(Exporter().WordApplication1.OfficeStarts(), 2);
    auto docs = Probe().Documents();
    ASSERT_EQ(docs.size(), 1u) << "a new office with the new document only";
    ExpectHeaderAndGrid(docs[0]);
}

// The office's end: it ends when the user closes its last window, and with
// the program when it holds no document; a card still open keeps it running.
TEST_F(WordExportTest, TheOfficeEndsWithItsLastWindowOrWithTheProgramWhenItHoldsNoDocument) {
    ASSERT_TRUE(Export(SampleCard()));
    ASSERT_TRUE(Export(ModelCard{}));
    QObject::connect(&Exporter(), &ui::TWordExport::OfficeQuit, &Exporter(),
                     [this] { Exporter().Quit(); });
    QSignalSpy ended(&Exporter(), &ui::TWordExport::OfficeEnded);
    const pid_t first = Exporter().WordApplication1.OfficePid();
    ASSERT_GT(first, 0);
    Probe().CloseEveryWindow();
    probe.reset();
    ASSERT_TRUE(ended.wait(kWaitMs)) << "the office ends with its last window";
    EXPECT_NE(kill(first, 0), 0) << "the office process has ended";
    EXPECT_FALSE(Exporter().WordApplication1.Connected());

    // The program quits while its office holds no document: the office ends too.
    ASSERT_TRUE(Export(SampleCard()));
    const pid_t second = Exporter().WordApplication1.OfficePid();
    ASSERT_GT(second, 0);
    // Closed unnoticed: the program's end alone must see the office empty.
    Exporter().WordApplication1.SetOnDocumentClosed(nullptr);
    Probe().CloseEveryDocument();
    EXPECT_EQ(Probe().TextDocumentCount(), 0);
    probe.reset();
    exporter.reset();
    EXPECT_NE(kill(second, 0), 0) << "an empty office ends with the program";

    // The program quits while the user's card is open: the office stays with it.
    ASSERT_TRUE(Export(SampleCard()));
    const pid_t third = Exporter().WordApplication1.OfficePid();
    ASSERT_GT(third, 0);
    exporter.reset();
    EXPECT_EQ(kill(third, 0), 0) << "the office stays open with the card";
    EXPECT_EQ(Probe().TextDocumentCount(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WordExportTest, WithoutAnOfficeOnlyTheMessageIsShown) {
    // Not installed; installed but this program's module missing; installed
    // but the office ends at once instead of starting.
    TempDir empty, broken;
    const std::string real = sandbox.Settings().programDir;
    for (const char* f : {"fundamentalrc", "types.rdb", "libuno_sal.so.3", "libuno_cppu.so.3",
                          "libuno_cppuhelpergcc3.so.3"})
        fs::create_symlink(real + "/" + f, broken / f);
    WriteFile(broken / "soffice", "#!/bin/sh\nexit 1\n");
    fs::permissions(broken / "soffice", fs::perms::owner_all);
    struct Case {
        const char* what;
        std::string programDir, modulePath;
    } cases[] = {
        {"no office", empty.path(), sandbox.Settings().modulePath},
        {"no module", real, empty / "silvar_office.so"},
        {"office will not start", broken.path(), sandbox.Settings().modulePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto settings = sandbox.Settings();
        settings.programDir = c.programDir;
        settings.modulePath = c.modulePath;
        exporter = std::make_unique<ui::TWordExport>(nullptr, settings);
        EXPECT_FALSE(Export(SampleCard()));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "На вашем компьютере Microsoft Word не установлен!");
        EXPECT_EQ(messages[0].caption, "Ошибка");
        EXPECT_EQ(messages[0].icon, ui::MsgIcon::Error);
        EXPECT_EQ(messages[0].button, ui::MsgButton::Yes);
        EXPECT_FALSE(Exporter().WordApplication1.Connected());
    }
}

}  // namespace

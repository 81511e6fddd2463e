#include "export/WordExport.h"

#include <QPointer>
#include <cstdio>

#include "app/Application.h"
#include "app/MainForm.h"
#include "export/OnTopStepBack.h"
#include "export/card_export.h"
#include "ui/Dialogs.h"

namespace silvar::ui {

TWordExport::TWordExport(QObject* parent, exporting::OfficeSettings settings)
    : QObject(parent), WordApplication1(std::move(settings)) {
    setObjectName("WordExport");
    WordApplication1.SetOnQuit([self = QPointer<TWordExport>(this)] {
        // On a thread of the office bridge: queue it to the window's thread.
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) emit self->OfficeQuit();
                },
                Qt::QueuedConnection);
    });
    WordApplication1.SetOnDocumentClosed([self = QPointer<TWordExport>(this)] {
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) self->EndOfficeIfEmpty();
                },
                Qt::QueuedConnection);
    });
    worker_ = std::thread([this] { Run(); });
}

void TWordExport::EndOfficeIfEmpty() {
    Post([](TWordExport& self) {
        try {
            if (exporting::EndOfficeIfEmpty(self.WordApplication1))
                self.Report([&self] { emit self.OfficeEnded(); });
        } catch (const std::exception&) {
            // Gone meanwhile, or busy: the office ends with the program then.
        }
    });
}

TWordExport::~TWordExport() {
    WordApplication1.SetOnQuit(nullptr);
    WordApplication1.SetOnDocumentClosed(nullptr);
    {
        std::lock_guard lock(mutex_);
        // The objects and the connection are let go on the office thread too;
        // an office left with no document ends with the program.
        jobs_.push_back([this] {
            WordFont1.Disconnect();
            WordDocument1.Disconnect();
            try {
                exporting::LeaveOffice(WordApplication1);
            } catch (const std::exception&) {
            }
        });
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

TWordExport& TWordExport::Of(TMainForm* form) {
    if (auto* e = form->findChild<TWordExport*>("WordExport", Qt::FindDirectChildrenOnly))
        return *e;
    auto* e = new TWordExport(form);
    connect(e, &TWordExport::OfficeQuit, form, [form] { form->WordApplication1Quit(); });
    // A window on top of all others would hide the card just shown.
    auto* stepBack = new TOnTopStepBack(form, [form] { return form->N3->isChecked(); });
    connect(e, &TWordExport::ExportFinished, stepBack, [stepBack](bool shown) {
        if (shown) stepBack->StepBack();
    });
    return *e;
}

void TWordExport::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void TWordExport::Report(std::function<void()> onUiThread) {
    QMetaObject::invokeMethod(this, std::move(onUiThread), Qt::QueuedConnection);
}

void TWordExport::Post(std::function<void(TWordExport&)> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([this, job = std::move(job)] { job(*this); });
    }
    wake_.notify_one();
}

void TWordExport::Export(exporting::ModelCard card) {
    Post([card = std::move(card)](TWordExport& self) {
        try {
            exporting::ExportModelCard(self.WordApplication1, self.WordDocument1, self.WordFont1,
                                       card);
            self.Report([&self] { emit self.ExportFinished(true); });
        } catch (const exporting::OfficeUnavailable& e) {
            std::fprintf(stderr, "silvar: the office cannot be reached: %s\n", e.what());
            self.Report([&self] {
                ShowMessage(FromUtf8(exporting::kNoOfficeCaption),
                            FromUtf8(exporting::kNoOfficeMessage), MsgIcon::Error, nullptr,
                            MsgButton::Yes);
                emit self.ExportFinished(false);
            });
        } catch (const std::exception& e) {
            self.Report([&self, error = Error(e.what())] {
                TApplication::ShowException(error);
                emit self.ExportFinished(false);
            });
        }
    });
}

void TWordExport::Quit() {
    Post([](TWordExport& self) {
        try {
            exporting::QuitOffice(self.WordApplication1);
            self.Report([&self] { emit self.QuitFinished(); });
        } catch (const std::exception& e) {
            self.Report([&self, error = Error(e.what())] {
                TApplication::ShowException(error);
                emit self.QuitFinished();
            });
        }
    });
}

}  // namespace silvar::ui

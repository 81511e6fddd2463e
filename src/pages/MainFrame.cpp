#include "pages/MainFrame.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace silvar::ui {

TMainFrame::TMainFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("MainFrame1");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    outer->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(5, 5, 5, 5);
    CppWebBrowser1 = new QWebEngineView(Panel1);
    CppWebBrowser1->setObjectName("CppWebBrowser1");
    inner->addWidget(CppWebBrowser1);
    connect(CppWebBrowser1, &QWebEngineView::loadFinished, this, [this](bool) {
        const QUrl url = CppWebBrowser1->url();
        emit DocumentComplete(url.isLocalFile() ? url.toLocalFile() : QString());
    });
}

void TMainFrame::Navigate(const std::string& path) {
    CppWebBrowser1->load(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void TMainFrame::PrintPreview() {}
void TMainFrame::Print() {}
void TMainFrame::SaveAs() {}

}  // namespace silvar::ui

#include "export/office_probe.h"

#include <algorithm>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cstdio>
#include <cstdlib>
#include <rtl/ref.hxx>
#include <stdexcept>

using namespace com::sun::star;
using com::sun::star::uno::Any;
using com::sun::star::uno::Reference;
using com::sun::star::uno::Sequence;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace silvar::testing {
namespace {

std::string S(const OUString& s) {
    return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}
OUString U(const std::string& s) {
    return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

beans::PropertyValue Prop(const char* name, const Any& value) {
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

std::string ColumnName(int column) { return std::string(1, char('A' + column - 1)); }

ProbeFont FontAt(const Reference<text::XText>& text) {
    Reference<text::XTextCursor> c = text->createTextCursor();
    c->gotoStart(false);
    c->goRight(1, true);
    Reference<beans::XPropertySet> p(c, UNO_QUERY_THROW);
    ProbeFont f;
    f.name = S(p->getPropertyValue("CharFontName").get<OUString>());
    f.size = p->getPropertyValue("CharHeight").get<float>();
    f.color = p->getPropertyValue("CharColor").get<sal_Int32>();
    f.bold = p->getPropertyValue("CharWeight").get<float>() > 100;
    return f;
}

std::vector<Reference<text::XTextTable>> TablesIn(const Reference<text::XText>& text) {
    std::vector<Reference<text::XTextTable>> out;
    Reference<container::XEnumeration> e =
        Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
    while (e->hasMoreElements()) {
        Reference<text::XTextTable> t(e->nextElement(), UNO_QUERY);
        if (t.is()) out.push_back(t);
    }
    return out;
}

ProbeTable ReadTable(const Reference<text::XTextTable>& t) {
    ProbeTable out;
    out.rows = t->getRows()->getCount();
    out.columns = t->getColumns()->getCount();
    Reference<beans::XPropertySet>(t, UNO_QUERY_THROW)->getPropertyValue("Width") >>= out.width;
    out.cells.assign(out.rows, std::vector<std::string>(out.columns));
    out.nested.assign(out.rows, std::vector<std::vector<ProbeTable>>(out.columns));
    for (int r = 1; r <= out.rows; ++r)
        for (int c = 1; c <= out.columns; ++c) {
            Reference<text::XText> cell(t->getCellByName(U(ColumnName(c) + std::to_string(r))),
                                        UNO_QUERY);
            if (!cell.is()) continue;
            // The cell's own paragraphs; a table inside it is read on its own.
            std::string text;
            Reference<container::XEnumeration> e =
                Reference<container::XEnumerationAccess>(cell, UNO_QUERY_THROW)
                    ->createEnumeration();
            while (e->hasMoreElements()) {
                Any element = e->nextElement();
                Reference<text::XTextTable> nested(element, UNO_QUERY);
                if (nested.is()) {
                    out.nested[r - 1][c - 1].push_back(ReadTable(nested));
                    continue;
                }
                Reference<text::XTextRange> para(element, UNO_QUERY);
                if (para.is()) text += S(para->getString()) + "\n";
            }
            while (!text.empty() && text.back() == '\n') text.pop_back();
            out.cells[r - 1][c - 1] = text;
        }
    return out;
}

class StateCatcher : public cppu::WeakImplHelper1<frame::XStatusListener> {
public:
    void SAL_CALL statusChanged(const frame::FeatureStateEvent& e) override {
        bool b = false;
        if (e.State >>= b) state = b ? 1 : 0;
    }
    void SAL_CALL disposing(const lang::EventObject&) override {}
    int state = -1;
};

int SpellState(const Reference<uno::XComponentContext>& remote,
               const Reference<frame::XModel>& doc) {
    Reference<frame::XDispatchProvider> provider(doc->getCurrentController()->getFrame(),
                                                 UNO_QUERY_THROW);
    util::URL url;
    url.Complete = ".uno:SpellOnline";
    util::URLTransformer::create(remote)->parseStrict(url);
    Reference<frame::XDispatch> dispatch = provider->queryDispatch(url, "", 0);
    if (!dispatch.is()) throw std::runtime_error("no dispatch for .uno:SpellOnline");
    rtl::Reference<StateCatcher> catcher(new StateCatcher);
    Reference<frame::XStatusListener> listener(catcher.get());
    dispatch->addStatusListener(listener, url);
    dispatch->removeStatusListener(listener, url);
    if (catcher->state < 0) throw std::runtime_error("no state for .uno:SpellOnline");
    return catcher->state;
}

// UNO's exceptions as the tests' own, with the office's text.
template <class F>
auto Guard(const char* what, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const uno::Exception& e) {
        throw std::runtime_error(std::string(what) + ": " + S(e.Message));
    }
}

}  // namespace

struct OfficeProbe::Impl {
    Reference<uno::XComponentContext> remote;
    Reference<frame::XDesktop2> desktop;

    std::vector<Reference<text::XTextDocument>> TextDocuments() {
        std::vector<Reference<text::XTextDocument>> out;
        Reference<container::XEnumeration> e = desktop->getComponents()->createEnumeration();
        while (e->hasMoreElements()) {
            Reference<text::XTextDocument> d(e->nextElement(), UNO_QUERY);
            if (d.is()) out.push_back(d);
        }
        return out;
    }
    static std::string Title(const Reference<text::XTextDocument>& d) {
        return S(Reference<document::XDocumentPropertiesSupplier>(d, UNO_QUERY_THROW)
                     ->getDocumentProperties()
                     ->getTitle());
    }
};

OfficeProbe::OfficeProbe(const std::string& programDir, const std::string& pipeName)
    : impl_(new Impl) {
    setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + programDir + "/fundamentalrc").c_str(), 1);
    static Reference<uno::XComponentContext> local =
        cppu::defaultBootstrap_InitialComponentContext();
    // A second bridge to the same office in this process can meet a proxy
    // of a bridge just ended (the export's connection attempts); another
    // attempt gets a fresh one.
    for (int attempt = 1;; ++attempt) {
        try {
            Guard("connect", [&] {
                Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
                impl_->remote.set(resolver->resolve(U("uno:pipe,name=" + pipeName +
                                                      ";urp;StarOffice.ComponentContext")),
                                  UNO_QUERY_THROW);
                impl_->desktop = frame::Desktop::create(impl_->remote);
            });
            return;
        } catch (const std::exception&) {
            if (attempt == 5) throw;
        }
    }
}

OfficeProbe::~OfficeProbe() = default;

int OfficeProbe::TextDocumentCount() {
    return Guard("TextDocumentCount",
                 [&] { return static_cast<int>(impl_->TextDocuments().size()); });
}

std::vector<ProbeDocument> OfficeProbe::Documents() {
    return Guard("Documents", [&] {
        std::vector<ProbeDocument> out;
        for (auto& d : impl_->TextDocuments()) {
            ProbeDocument doc;
            doc.title = Impl::Title(d);
            auto tables = TablesIn(d->getText());
            for (auto& t : tables) doc.tables.push_back(ReadTable(t));
            if (!tables.empty()) {
                Reference<text::XText> a1(tables[0]->getCellByName("A1"), UNO_QUERY_THROW);
                doc.headerFont = FontAt(a1);
            }
            if (tables.size() > 1) {
                Reference<text::XText> g(tables[1]->getCellByName("A1"), UNO_QUERY_THROW);
                if (!g->getString().isEmpty()) doc.gridFont = FontAt(g);
            }
            out.push_back(doc);
        }
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.title < b.title; });
        return out;
    });
}

bool OfficeProbe::Config(const std::string& path, const std::string& property) {
    return Guard("Config", [&] {
        Reference<lang::XMultiServiceFactory> provider =
            configuration::theDefaultProvider::get(impl_->remote);
        beans::PropertyValue arg = Prop("nodepath", Any(U(path)));
        Any a(arg);
        Reference<beans::XPropertySet> access(
            provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess",
                                                  Sequence<Any>(&a, 1)),
            UNO_QUERY_THROW);
        return access->getPropertyValue(U(property)).get<bool>();
    });
}

bool OfficeProbe::SpellOnlineInNewDocument() {
    return Guard("SpellOnlineInNewDocument", [&] {
        beans::PropertyValue hidden = Prop("Hidden", Any(true));
        Reference<frame::XModel> doc(
            Reference<frame::XComponentLoader>(impl_->desktop, UNO_QUERY_THROW)
                ->loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                       Sequence<beans::PropertyValue>(&hidden, 1)),
            UNO_QUERY_THROW);
        const int state = SpellState(impl_->remote, doc);
        Reference<util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
        return state == 1;
    });
}

bool OfficeProbe::SpellOnlineIn(const std::string& title) {
    return Guard("SpellOnlineIn", [&] {
        for (auto& d : impl_->TextDocuments())
            if (Impl::Title(d) == title)
                return SpellState(impl_->remote, Reference<frame::XModel>(d, UNO_QUERY_THROW)) == 1;
        throw std::runtime_error("no document titled " + title);
    });
}

std::string OfficeProbe::StoredContentXml(const std::string& title, const std::string& folder) {
    return Guard("StoredContentXml", [&] {
        for (auto& d : impl_->TextDocuments()) {
            if (Impl::Title(d) != title) continue;
            const std::string file = folder + "/card.odt";
            beans::PropertyValue filter = Prop("FilterName", Any(OUString("writer8")));
            Reference<frame::XStorable>(d, UNO_QUERY_THROW)
                ->storeToURL(U("file://" + file), Sequence<beans::PropertyValue>(&filter, 1));
            const std::string command = "unzip -p '" + file + "' content.xml";
            std::string xml;
            if (FILE* p = popen(command.c_str(), "r")) {
                char buf[4096];
                size_t n;
                while ((n = fread(buf, 1, sizeof buf, p)) > 0) xml.append(buf, n);
                pclose(p);
            }
            return xml;
        }
        throw std::runtime_error("no document titled " + title);
    });
}

void OfficeProbe::CloseEveryWindow() {
    Guard("CloseEveryWindow", [&] {
        for (auto& d : impl_->TextDocuments()) {
            Reference<frame::XModel> model(d, UNO_QUERY_THROW);
            Reference<util::XModifiable>(d, UNO_QUERY_THROW)->setModified(false);
            Reference<frame::XDispatchProvider> frame(model->getCurrentController()->getFrame(),
                                                      UNO_QUERY_THROW);
            try {
                frame::DispatchHelper::create(impl_->remote)
                    ->executeDispatch(frame, ".uno:CloseWin", "", 0,
                                      Sequence<beans::PropertyValue>());
            } catch (const lang::DisposedException&) {
                // The office ended with its last window.
                return;
            }
        }
    });
}

void OfficeProbe::CloseEveryDocument() {
    Guard("CloseEveryDocument", [&] {
        for (auto& d : impl_->TextDocuments()) {
            Reference<util::XModifiable>(d, UNO_QUERY_THROW)->setModified(false);
            Reference<util::XCloseable>(d, UNO_QUERY_THROW)->close(true);
        }
    });
}

void OfficeProbe::TerminateOffice() {
    try {
        impl_->desktop->terminate();
    } catch (const lang::DisposedException&) {
    }
}

}  // namespace silvar::testing

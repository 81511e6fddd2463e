// The office module: IOfficeConnection over LibreOffice's UNO API, built as a
// shared library that the program loads at run time. Word's object model is
// mapped onto Writer's: Documents.Add is a new swriter component, Selection
// the view cursor, Sentences.Last.Font the properties of the last sentence and
// its paragraph, Tables the text tables of the document body.
#include <atomic>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/DocumentEvent.hpp>
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/frame/XTerminateListener.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XSentenceCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>
#include <stdexcept>
#include <variant>
#include <vector>

#include "export/office_api.h"

using namespace com::sun::star;
using com::sun::star::uno::Any;
using com::sun::star::uno::Reference;
using com::sun::star::uno::Sequence;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace silvar::office {
namespace {

OUString U(const std::string& utf8) {
    return OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string S(const OUString& text) {
    return OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

// Reference<Derived> as Reference<Base>.
template <class Base, class Derived>
Reference<Base> As(const Reference<Derived>& r) {
    return Reference<Base>(static_cast<Base*>(r.get()));
}

template <class T>
Sequence<T> One(const T& value) {
    return Sequence<T>(&value, 1);
}

beans::PropertyValue Prop(const char* name, const Any& value) {
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// The local component context, made once per process. The office's own
// fundamentalrc must be named first, or the bootstrap finds no types.
Reference<uno::XComponentContext> LocalContext(const std::string& programDir) {
    static std::mutex mutex;
    static Reference<uno::XComponentContext> context;
    std::lock_guard lock(mutex);
    if (!context.is()) {
        const std::string rc = "vnd.sun.star.pathname:" + programDir + "/fundamentalrc";
        setenv("URE_BOOTSTRAP", rc.c_str(), 1);
        context = cppu::defaultBootstrap_InitialComponentContext();
    }
    return context;
}

// The office's quit and the bridge's end, passed to the program's handler.
class Listener : public cppu::WeakImplHelper1<frame::XTerminateListener> {
public:
    explicit Listener(std::function<void(OfficeEvent)> forward) : forward_(std::move(forward)) {}
    void SAL_CALL queryTermination(const lang::EventObject&) override {}
    void SAL_CALL notifyTermination(const lang::EventObject&) override {
        forward_(OfficeEvent::Terminated);
    }
    void SAL_CALL disposing(const lang::EventObject& e) override {
        // The bridge tells its end through the same interface.
        if (Reference<bridge::XBridge>(e.Source, UNO_QUERY).is())
            forward_(OfficeEvent::BridgeDisposed);
    }

private:
    std::function<void(OfficeEvent)> forward_;
};

// Tells the program of each document being closed: while a program is
// connected, the office stays running after its last window is closed.
class ClosedDocuments : public cppu::WeakImplHelper1<document::XDocumentEventListener> {
public:
    explicit ClosedDocuments(std::function<void(OfficeEvent)> forward)
        : forward_(std::move(forward)) {}
    void SAL_CALL documentEventOccured(const document::DocumentEvent& e) override {
        if (e.EventName == "OnUnload") forward_(OfficeEvent::DocumentClosed);
    }
    void SAL_CALL disposing(const lang::EventObject&) override {}

private:
    std::function<void(OfficeEvent)> forward_;
};

// Catches the state a dispatch tells a new status listener.
class StateCatcher : public cppu::WeakImplHelper1<frame::XStatusListener> {
public:
    void SAL_CALL statusChanged(const frame::FeatureStateEvent& e) override {
        bool b = false;
        if (e.State >>= b) state = b ? 1 : 0;
    }
    void SAL_CALL disposing(const lang::EventObject&) override {}
    int state = -1;
};

// The objects handed out by number.
struct Document {
    Reference<text::XTextDocument> model;
};
struct Range {
    Reference<text::XTextRange> range;
};
struct Font {
    Reference<text::XTextRange> range;
};
struct Selection {
    Reference<text::XTextViewCursor> cursor;
    Reference<text::XTextDocument> document;
};
struct Table {
    Reference<text::XTextTable> table;
};
struct Cell {
    Reference<text::XText> text;
};
using Object = std::variant<Document, Range, Font, Selection, Table, Cell>;

// Column letters of a cell name: 1 -> "A", 27 -> "AA".
std::string ColumnName(int column) {
    std::string name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// The paragraphs a range touches (an empty range: the paragraph it stands in).
std::vector<Reference<beans::XPropertySet>> ParagraphsOf(const Reference<text::XTextRange>& range) {
    Reference<text::XText> text = range->getText();
    Reference<text::XTextCursor> cursor = text->createTextCursorByRange(range);
    Reference<text::XParagraphCursor> para(cursor, UNO_QUERY_THROW);
    Reference<text::XTextCursor> end = text->createTextCursorByRange(range->getEnd());
    para->gotoStartOfParagraph(false);
    cursor->gotoRange(As<text::XTextRange>(end), true);
    Reference<text::XParagraphCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfParagraph(true);
    std::vector<Reference<beans::XPropertySet>> out;
    Reference<container::XEnumeration> e =
        Reference<container::XEnumerationAccess>(cursor, UNO_QUERY_THROW)->createEnumeration();
    while (e->hasMoreElements()) {
        Reference<lang::XServiceInfo> info(e->nextElement(), UNO_QUERY);
        if (info.is() && info->supportsService("com.sun.star.text.Paragraph"))
            out.emplace_back(info, UNO_QUERY_THROW);
    }
    return out;
}

// Word's font of a range includes the paragraph mark: an empty range (the
// empty new document's only sentence) formats its paragraph, so text typed
// there later takes the font.
void SetRangeProperty(const Reference<text::XTextRange>& range, const char* name,
                      const Any& value) {
    const OUString prop = OUString::createFromAscii(name);
    for (auto& p : ParagraphsOf(range)) p->setPropertyValue(prop, value);
    Reference<text::XTextCursor> cursor = range->getText()->createTextCursorByRange(range);
    if (!cursor->isCollapsed())
        Reference<beans::XPropertySet>(cursor, UNO_QUERY_THROW)->setPropertyValue(prop, value);
}

// What the listener needs of the connection; shared, since the bridge may
// still hold the listener for a moment after the connection is gone.
struct EventState {
    std::atomic<bool> quiet{false};  // our own ending is no event
    std::atomic<bool> gone{false};   // the office quits or the bridge ended
    std::mutex mutex;
    std::function<void(OfficeEvent)> handler;
    void Forward(OfficeEvent e) {
        if (e != OfficeEvent::DocumentClosed) gone = true;
        if (quiet) return;
        std::function<void(OfficeEvent)> h;
        {
            std::lock_guard lock(mutex);
            h = handler;
        }
        if (h) h(e);
    }
};

class UnoOffice final : public IOfficeConnection {
public:
    ~UnoOffice() override {
        try {
            Disconnect();
        } catch (...) {
        }
    }

    void Connect(const std::string& programDir, const std::string& pipeName) override {
        Guard([&] {
            Disconnect();
            Reference<uno::XComponentContext> local = LocalContext(programDir);
            Reference<connection::XConnection> conn =
                connection::Connector::create(local)->connect(U("pipe,name=" + pipeName));
            Reference<bridge::XBridge> bridge =
                bridge::BridgeFactory::create(local)->createBridge("", "urp", conn, nullptr);
            Reference<uno::XComponentContext> remote;
            Reference<frame::XDesktop2> desktop;
            try {
                remote.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
                desktop = frame::Desktop::create(remote);
            } catch (const uno::Exception&) {
                // An office not ready yet: end this bridge now, so that no
                // proxy of it is left for the next attempt to meet.
                remote.clear();
                Reference<lang::XComponent>(bridge, UNO_QUERY_THROW)->dispose();
                throw;
            }
            listener_ = new Listener([state = events_](OfficeEvent e) { state->Forward(e); });
            Reference<frame::XTerminateListener> l(
                static_cast<frame::XTerminateListener*>(listener_.get()));
            Reference<lang::XComponent>(bridge, UNO_QUERY_THROW)
                ->addEventListener(As<lang::XEventListener>(l));
            desktop->addTerminateListener(l);
            closed_ = new ClosedDocuments([state = events_](OfficeEvent e) { state->Forward(e); });
            broadcaster_.set(frame::theGlobalEventBroadcaster::get(remote), UNO_QUERY_THROW);
            broadcaster_->addDocumentEventListener(
                Reference<document::XDocumentEventListener>(closed_.get()));
            bridge_ = bridge;
            remote_ = remote;
            desktop_ = desktop;
            events_->quiet = false;
            events_->gone = false;
        });
    }

    void Disconnect() override {
        objects_.clear();
        active_.clear();
        if (!bridge_.is()) return;
        events_->quiet = true;  // our own ending is no event
        try {
            desktop_->removeTerminateListener(Reference<frame::XTerminateListener>(
                static_cast<frame::XTerminateListener*>(listener_.get())));
        } catch (const uno::Exception&) {
        }
        try {
            if (broadcaster_.is())
                broadcaster_->removeDocumentEventListener(
                    Reference<document::XDocumentEventListener>(closed_.get()));
        } catch (const uno::Exception&) {
        }
        broadcaster_.clear();
        closed_.clear();
        Reference<lang::XComponent> bridge(bridge_, UNO_QUERY);
        desktop_.clear();
        remote_.clear();
        bridge_.clear();
        listener_.clear();
        try {
            if (bridge.is()) bridge->dispose();
        } catch (const uno::Exception&) {
        }
    }

    bool Connected() const override { return bridge_.is(); }

    void SetEventHandler(std::function<void(OfficeEvent)> handler) override {
        std::lock_guard lock(events_->mutex);
        events_->handler = std::move(handler);
    }

    void SetVisible(bool visible) override {
        Guard([&] {
            visible_ = visible;
            Reference<container::XEnumeration> e = Desktop()->getComponents()->createEnumeration();
            while (e->hasMoreElements()) {
                Reference<frame::XModel> model(e->nextElement(), UNO_QUERY);
                if (!model.is() || !model->getCurrentController().is()) continue;
                Reference<frame::XFrame> frame = model->getCurrentController()->getFrame();
                if (frame.is() && frame->getContainerWindow().is())
                    frame->getContainerWindow()->setVisible(visible);
            }
        });
    }

    ObjectId AddDocument() override {
        return Guard([&] {
            Sequence<beans::PropertyValue> args =
                One(Prop("Hidden", Any(!visible_ || !screenUpdating_)));
            Reference<text::XTextDocument> doc(
                Reference<frame::XComponentLoader>(Desktop(), UNO_QUERY_THROW)
                    ->loadComponentFromURL("private:factory/swriter", "_blank", 0, args),
                UNO_QUERY_THROW);
            active_ = doc;
            if (visible_ && !screenUpdating_) unshown_.push_back(doc);
            return Add(Document{doc});
        });
    }

    void SetScreenUpdating(bool on) override {
        Guard([&] {
            screenUpdating_ = on;
            if (!on) return;
            std::vector<Reference<text::XTextDocument>> docs;
            docs.swap(unshown_);
            for (auto& doc : docs) {
                Reference<frame::XController> controller = doc->getCurrentController();
                if (!controller.is()) continue;
                Reference<frame::XFrame> frame = controller->getFrame();
                if (frame.is() && frame->getContainerWindow().is()) {
                    frame->getContainerWindow()->setVisible(true);
                    frame->activate();
                    // The card's window comes up in front of the program's,
                    // not behind it.
                    Reference<awt::XTopWindow> top(frame->getContainerWindow(), UNO_QUERY);
                    if (top.is()) top->toFront();
                }
            }
        });
    }

    ObjectId Selection() override {
        return Guard([&] { return Add(office::Selection{ViewCursor(active_), active_}); });
    }

    void SetOption(const std::string& name, bool value) override {
        Guard([&] {
            if (name == "CheckSpellingAsYouType") {
                // Open documents keep their view's setting: switch it in each
                // whose state differs (the command toggles), then the setting
                // that documents opened later start with.
                ForEachTextFrame([&](const Reference<frame::XFrame>& frame) {
                    if (CommandState(frame, ".uno:SpellOnline") != int(!value)) return;
                    frame::DispatchHelper::create(remote_)->executeDispatch(
                        Reference<frame::XDispatchProvider>(frame, UNO_QUERY_THROW),
                        ".uno:SpellOnline", "", 0, Sequence<beans::PropertyValue>());
                });
                SetConfig("/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", value);
            } else if (name == "CheckGrammarAsYouType") {
                SetConfig("/org.openoffice.Office.Linguistic/GrammarChecking", "IsAutoCheck",
                          value);
            } else {
                throw std::runtime_error("unknown option " + name);
            }
        });
    }

    int DocumentCount() override {
        return Guard([&] {
            int n = 0;
            Reference<container::XEnumeration> e = Desktop()->getComponents()->createEnumeration();
            while (e->hasMoreElements())
                if (Reference<frame::XModel>(e->nextElement(), UNO_QUERY).is()) ++n;
            return n;
        });
    }

    void Quit(bool saveChanges) override {
        Guard([&] {
            if (!bridge_.is()) return;
            if (events_->gone) {  // quitting already
                Disconnect();
                return;
            }
            Reference<frame::XDesktop2> desktop = desktop_;
            try {
                if (!saveChanges) {
                    Reference<container::XEnumeration> e =
                        desktop->getComponents()->createEnumeration();
                    while (e->hasMoreElements()) {
                        Reference<util::XModifiable> m(e->nextElement(), UNO_QUERY);
                        if (m.is()) m->setModified(false);
                    }
                }
                events_->quiet = true;
                if (!desktop->terminate()) {
                    events_->quiet = false;
                    throw std::runtime_error("the office refused to quit");
                }
            } catch (const lang::DisposedException&) {
                // The office went away while quitting: that is the quit.
            }
            Disconnect();
        });
    }

    ObjectId LastSentenceFont(ObjectId document) override {
        return Guard([&] {
            Reference<text::XText> text = Get<Document>(document).model->getText();
            Reference<text::XTextCursor> cursor = text->createTextCursor();
            cursor->gotoEnd(false);
            Reference<text::XSentenceCursor>(cursor, UNO_QUERY_THROW)->gotoStartOfSentence(true);
            return Add(Font{As<text::XTextRange>(cursor)});
        });
    }

    ObjectId AddTable(ObjectId document, ObjectId range, int rows, int columns) override {
        return Guard([&] {
            Reference<text::XTextRange> at = Get<Range>(range).range;
            Reference<text::XTextTable> table(Reference<lang::XMultiServiceFactory>(
                                                  Get<Document>(document).model, UNO_QUERY_THROW)
                                                  ->createInstance("com.sun.star.text.TextTable"),
                                              UNO_QUERY_THROW);
            table->initialize(rows, columns);
            // Word's new table takes the character formatting of the paragraph
            // it is added at.
            Reference<beans::XPropertySet> here(
                at->getText()->createTextCursorByRange(at->getStart()), UNO_QUERY_THROW);
            const char* inherited[] = {"CharFontName", "CharHeight", "CharColor"};
            std::vector<Any> values;
            for (const char* p : inherited)
                values.push_back(here->getPropertyValue(OUString::createFromAscii(p)));
            at->getText()->insertTextContent(at, As<text::XTextContent>(table), false);
            // All cells at once, through the range that spans them.
            Reference<beans::XPropertySet> cells(
                Reference<table::XCellRange>(table, UNO_QUERY_THROW)
                    ->getCellRangeByName(U("A1:" + ColumnName(columns) + std::to_string(rows))),
                UNO_QUERY_THROW);
            // Word's new table has no heading row: the first row's cells
            // get the style of the others instead of the office's heading.
            for (int c = 1; c <= columns; ++c) {
                Reference<text::XText> cell(table->getCellByName(U(ColumnName(c) + "1")),
                                            UNO_QUERY_THROW);
                for (auto& p : ParagraphsOf(cell->getStart()))
                    p->setPropertyValue("ParaStyleName", Any(OUString("Table Contents")));
            }
            for (size_t i = 0; i < values.size(); ++i)
                cells->setPropertyValue(OUString::createFromAscii(inherited[i]), values[i]);
            return Add(Table{table});
        });
    }

    ObjectId TableItem(ObjectId document, int index) override {
        return Guard([&] {
            Reference<container::XEnumeration> e =
                Reference<container::XEnumerationAccess>(Get<Document>(document).model->getText(),
                                                         UNO_QUERY_THROW)
                    ->createEnumeration();
            int n = 0;
            while (e->hasMoreElements()) {
                Reference<text::XTextTable> t(e->nextElement(), UNO_QUERY);
                if (t.is() && ++n == index) return Add(Table{t});
            }
            throw std::runtime_error("the document has no table " + std::to_string(index));
        });
    }

    void SetTitle(ObjectId document, const std::string& utf8) override {
        Guard([&] {
            Reference<document::XDocumentPropertiesSupplier>(Get<Document>(document).model,
                                                             UNO_QUERY_THROW)
                ->getDocumentProperties()
                ->setTitle(U(utf8));
        });
    }

    void SetFontSize(ObjectId font, double points) override {
        Guard([&] { SetRangeProperty(Get<Font>(font).range, "CharHeight", Any(float(points))); });
    }
    void SetFontColor(ObjectId font, long rgb) override {
        Guard([&] { SetRangeProperty(Get<Font>(font).range, "CharColor", Any(sal_Int32(rgb))); });
    }
    void SetFontName(ObjectId font, const std::string& name) override {
        Guard([&] { SetRangeProperty(Get<Font>(font).range, "CharFontName", Any(U(name))); });
    }

    ObjectId SelectionRange(ObjectId selection) override {
        return Guard([&] {
            Reference<text::XTextViewCursor> vc = Get<office::Selection>(selection).cursor;
            return Add(Range{As<text::XTextRange>(
                vc->getText()->createTextCursorByRange(As<text::XTextRange>(vc)))});
        });
    }

    void TypeText(ObjectId selection, const std::string& utf8) override {
        Guard([&] {
            // Typed through a model cursor over the selection, which then
            // stands after the text, as Word's does.
            Reference<text::XTextViewCursor> vc = Get<office::Selection>(selection).cursor;
            Reference<text::XText> text = vc->getText();
            Reference<text::XTextCursor> cursor =
                text->createTextCursorByRange(As<text::XTextRange>(vc));
            text->insertString(As<text::XTextRange>(cursor), U(utf8), true);
            vc->gotoRange(cursor->getEnd(), false);
        });
    }

    void EndKeyStory(ObjectId selection) override {
        Guard([&] {
            const office::Selection& s = Get<office::Selection>(selection);
            // The body's end: after its last table stands the paragraph the
            // document started with.
            s.cursor->gotoRange(s.document->getText()->getEnd(), false);
        });
    }

    ObjectId TableCell(ObjectId table, int row, int column) override {
        return Guard([&] {
            Reference<text::XText> text(
                Get<Table>(table).table->getCellByName(U(ColumnName(column) + std::to_string(row))),
                UNO_QUERY);
            if (!text.is())
                throw std::runtime_error("the table has no cell (" + std::to_string(row) + ", " +
                                         std::to_string(column) + ")");
            return Add(Cell{text});
        });
    }

    void SelectCell(ObjectId cell) override {
        Guard([&] {
            const Cell& c = Get<Cell>(cell);
            Reference<text::XTextViewCursor> view = ViewCursor(active_);
            view->gotoRange(c.text->getStart(), false);
            view->gotoRange(c.text->getEnd(), true);
        });
    }

    void SetCellText(ObjectId cell, const std::string& utf8) override {
        Guard([&] {
            Reference<text::XText> text = Get<Cell>(cell).text;
            Reference<text::XTextCursor> cursor = text->createTextCursor();
            cursor->gotoStart(false);
            cursor->gotoEnd(true);
            text->insertString(As<text::XTextRange>(cursor), U(utf8), true);
        });
    }

    void SetTableTexts(ObjectId table, const std::vector<std::vector<std::string>>& rows) override {
        Guard([&] {
            Sequence<Sequence<Any>> data(static_cast<sal_Int32>(rows.size()));
            for (size_t r = 0; r < rows.size(); ++r) {
                Sequence<Any> row(static_cast<sal_Int32>(rows[r].size()));
                for (size_t c = 0; c < rows[r].size(); ++c) row[c] <<= U(rows[r][c]);
                data[r] = row;
            }
            Reference<sheet::XCellRangeData>(Get<Table>(table).table, UNO_QUERY_THROW)
                ->setDataArray(data);
        });
    }

    void Release(ObjectId object) override { objects_.erase(object); }

private:
    // Runs a call and turns UNO's exceptions into the interface's.
    template <class F>
    auto Guard(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const uno::Exception& e) {
            const std::string message = S(e.Message);
            throw std::runtime_error(message.empty() ? std::string("the office reported an error")
                                                     : message);
        }
    }

    Reference<frame::XDesktop2> Desktop() const {
        if (!desktop_.is()) throw std::runtime_error("not connected to the office");
        return desktop_;
    }

    static Reference<text::XTextViewCursor> ViewCursor(const Reference<text::XTextDocument>& doc) {
        if (!doc.is()) throw std::runtime_error("no active document");
        Reference<text::XTextViewCursorSupplier> s(doc->getCurrentController(), UNO_QUERY_THROW);
        return s->getViewCursor();
    }

    void ForEachTextFrame(const std::function<void(const Reference<frame::XFrame>&)>& f) {
        Reference<container::XEnumeration> e = Desktop()->getComponents()->createEnumeration();
        while (e->hasMoreElements()) {
            Reference<text::XTextDocument> doc(e->nextElement(), UNO_QUERY);
            if (!doc.is() || !doc->getCurrentController().is()) continue;
            Reference<frame::XFrame> frame = doc->getCurrentController()->getFrame();
            if (frame.is()) f(frame);
        }
    }

    // A command's on/off state in a frame: 1, 0, or -1 when it has none.
    int CommandState(const Reference<frame::XFrame>& frame, const char* command) {
        util::URL url;
        url.Complete = OUString::createFromAscii(command);
        util::URLTransformer::create(remote_)->parseStrict(url);
        Reference<frame::XDispatch> dispatch =
            Reference<frame::XDispatchProvider>(frame, UNO_QUERY_THROW)->queryDispatch(url, "", 0);
        if (!dispatch.is()) return -1;
        rtl::Reference<StateCatcher> catcher(new StateCatcher);
        Reference<frame::XStatusListener> listener(
            static_cast<frame::XStatusListener*>(catcher.get()));
        dispatch->addStatusListener(listener, url);  // tells the state at once
        dispatch->removeStatusListener(listener, url);
        return catcher->state;
    }

    void SetConfig(const char* path, const char* prop, bool value) {
        Reference<lang::XMultiServiceFactory> provider =
            configuration::theDefaultProvider::get(remote_);
        Sequence<Any> args = One(Any(Prop("nodepath", Any(OUString::createFromAscii(path)))));
        Reference<beans::XPropertySet> access(
            provider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess", args),
            UNO_QUERY_THROW);
        access->setPropertyValue(OUString::createFromAscii(prop), Any(value));
        Reference<util::XChangesBatch>(access, UNO_QUERY_THROW)->commitChanges();
    }

    ObjectId Add(Object o) {
        objects_.emplace(++lastId_, std::move(o));
        return lastId_;
    }

    template <class T>
    T& Get(ObjectId id) {
        auto it = objects_.find(id);
        if (it == objects_.end() || !std::holds_alternative<T>(it->second))
            throw std::runtime_error("no such office object");
        return std::get<T>(it->second);
    }

    Reference<bridge::XBridge> bridge_;
    Reference<uno::XComponentContext> remote_;
    Reference<frame::XDesktop2> desktop_;
    Reference<Listener> listener_;
    rtl::Reference<ClosedDocuments> closed_;
    Reference<document::XDocumentEventBroadcaster> broadcaster_;
    Reference<text::XTextDocument> active_;
    std::map<ObjectId, Object> objects_;
    ObjectId lastId_ = 0;
    bool visible_ = false;
    bool screenUpdating_ = true;
    std::vector<Reference<text::XTextDocument>> unshown_;
    std::shared_ptr<EventState> events_ = std::make_shared<EventState>();
};

}  // namespace
}  // namespace silvar::office

extern "C" __attribute__((visibility("default"))) silvar::office::IOfficeConnection*
silvar_office_create() {
    return new silvar::office::UnoOffice();
}

// The time from a large output being there to it showing, first paint included:
//   bench_scale detail MB   the control panel's detail view presented with `name` holding it
//   bench_scale floor MB    a bare QPlainTextEdit given it (what Qt itself costs)
// With a third argument, the time from the shown output to its end painted instead:
//   scroll                  the vertical scroll bar moved to its end
//   end                     Ctrl+End pressed in the text
// The output has the stand-in client's huge shape: 1 KiB lines. The window is open before the
// clock starts. Prints one JSON line.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/benchwindow.h"
#include "command/shell.h"
#include "controlpanel/contentview.h"
#include "controlpanel/detailview.h"
#include "controlpanel/zorvalertapp.h"
#include "toolkit/application.h"
#include "toolkit/navigationarea.h"
#include "toolkit/outputtext.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"
#include "toolkit/window.h"

namespace {

std::string hugeOutput(long megabytes) {
    const std::string line = std::string(1023, 'x') + '\n';
    std::string out;
    out.reserve(std::size_t(megabytes) << 20);
    for (long i = 0; i < megabytes * 1024; ++i) {
        out += line;
    }
    return out;
}

// Moves `text` to its end, by its scroll bar or by Ctrl+End, and returns the time until `port`
// has painted it.
double toTheEnd(const std::string& how, QWidget* text, QScrollBar* bar, QWidget* port) {
    const auto start = bench::Clock::now();
    if (how == "scroll") {
        bar->setValue(bar->maximum());
    } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(text, &press);
    }
    return bench::waitForPaint(port) ? bench::msSince(start) : -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_scale detail|floor MB [scroll|end]\n");
        return 2;
    }
    const std::string view = argv[1];
    const std::string how = argc == 4 ? argv[3] : "";
    std::string output = hugeOutput(std::atol(argv[2]));
    toolkit::setUpApplication(app, QStringLiteral("ZORVApp"));

    double ms = -1;
    if (view == "detail") {
        const auto group = controlpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
        auto* panel = static_cast<controlpanel::ContentView*>(group->openWindow()->content());
        bench::waitForPaint(panel);
        zorv::recordOutput(std::move(output));
        const auto start = bench::Clock::now();
        panel->navigation()->setShowDetail(true);
        auto* detail = qobject_cast<controlpanel::DetailView*>(panel->navigation()->detailView());
        QWidget* text = detail ? detail->textView()->text() : nullptr;
        if (text && bench::waitForPaint(text)) {
            ms = bench::msSince(start);
            if (!how.empty()) {
                text->setFocus();
                ms = toTheEnd(how, text, detail->textView()->verticalBar(), text);
            }
        }
    } else if (view == "floor") {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(
            QSize(controlpanel::ContentView::kAreaWidth, controlpanel::ContentView::kAreaHeight));
        edit.show();
        bench::waitForPaint(edit.viewport());
        const auto start = bench::Clock::now();
        edit.setPlainText(toolkit::fromOutput(output));
        if (bench::waitForPaint(edit.viewport())) {
            ms = bench::msSince(start);
            if (!how.empty()) {
                // As a text view that a keyboard reads: with a caret.
                edit.setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
                edit.setFocus();
                ms = toTheEnd(how, &edit, edit.verticalScrollBar(), edit.viewport());
            }
        }
    } else {
        std::fprintf(stderr, "bench_scale: unknown view %s\n", argv[1]);
        return 2;
    }
    std::printf("{\"ms\": %.3f}\n", ms);
    return ms < 0 ? 1 : 0;
}

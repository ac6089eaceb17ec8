#include "statuswindow/zorvinfoapp.h"

#include "command/client.h"
#include "command/shell.h"
#include "statuswindow/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

#include <future>

namespace statuswindow {

namespace {

// How long the first window waits for its status before it shows without it.
constexpr std::chrono::milliseconds kStatusWait{200};

} // namespace

std::unique_ptr<toolkit::WindowGroup> zorvinfoApp::scene(toolkit::OperationRunner* runner) {
    return std::make_unique<toolkit::WindowGroup>(
        [](toolkit::OperationRunner* given) { return new ContentView(given); }, runner);
}

// The first frame holds the text when it comes soon, rather than the window showing small and
// growing; a slow status still gets its window at once.
void zorvinfoApp::waitForReadAhead(toolkit::WindowGroup& group, std::chrono::milliseconds bound) {
    group.showFirstWindowWhen([bound](std::function<void()> show) {
        ContentView::afterReadAhead(bound, std::move(show));
    });
}

int zorvinfoApp::main(int argc, char** argv) {
    // The status is asked for first: the command runs while the program loads.
    zorv::setUpSignalsForChildren();
    // Spawned beside the program's own start: the spawn waits for the child's exec, which the
    // application object need not.
    std::future<zorv::StartedProcess> status =
        std::async(std::launch::async, [] { return zorv::startShell(zorv::kStatusCommand); });
    return toolkit::runApplication(
        argc, argv, QStringLiteral("zorvinfo"),
        [](toolkit::OperationRunner* runner) {
            auto group = scene(runner);
            waitForReadAhead(*group, kStatusWait);
            return group;
        },
        {},
        [&status](toolkit::OperationRunner* runner) {
            ContentView::readAhead(runner, status.get());
        });
}

} // namespace statuswindow

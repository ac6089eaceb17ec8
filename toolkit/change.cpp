#include "toolkit/change.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include "command/admin.h"
#include "command/client.h"
#include "toolkit/flagalert.h"
#include "toolkit/outputtext.h"
#include "zorv/settings.h"

namespace toolkit {

QString headlineOf(const zorv::Operation& operation) {
    struct Headline {
        const char* helper;
        const char* text;
    };
    static constexpr Headline kHeadlines[] = {
        {zorv::kHelperOn, QT_TRANSLATE_NOOP("toolkit", "ZORV was not switched on")},
        {zorv::kHelperOff, QT_TRANSLATE_NOOP("toolkit", "ZORV was not switched off")},
        {zorv::kHelperReload, QT_TRANSLATE_NOOP("toolkit", "ZORV was not reloaded")},
        {zorv::kHelperInstallArm64, QT_TRANSLATE_NOOP("toolkit", "ZORV was not installed")},
        {zorv::kHelperInstallX86_64, QT_TRANSLATE_NOOP("toolkit", "ZORV was not installed")},
    };
    for (const Headline& h : kHeadlines) {
        if (operation.helper == h.helper) {
            return QCoreApplication::translate("toolkit", h.text);
        }
    }
    return QCoreApplication::translate("toolkit", "The change was not made");
}

namespace {

using Kind = zorv::AdminError::Kind;

bool rootNeverStarted(const zorv::AdminOutcome& outcome) {
    return outcome.error &&
           (outcome.error->kind == Kind::NotAuthorized || outcome.error->kind == Kind::NoAgent ||
            outcome.error->kind == Kind::NoAuthority);
}

} // namespace

QString reasonOf(const zorv::AdminOutcome& outcome) {
    // Root never started: pkexec's own English ("Not authorized", "This incident has been
    // reported") reads as blame, and agents report a cancel that way too. Calm words instead;
    // the callers put pkexec's on standard output.
    if (rootNeverStarted(outcome)) {
        if (outcome.error->kind == Kind::NoAuthority) {
            return QCoreApplication::translate(
                "toolkit", "The system's authorization service (polkit) is not running, so no "
                           "change can be authorised. Start it, for example with \"systemctl "
                           "start polkit\", or ask your administrator, then try again.");
        }
        return outcome.error->kind == Kind::NoAgent
                   ? QCoreApplication::translate(
                         "toolkit", "No authentication agent is running. Log in to a desktop "
                                    "that starts one, or start your desktop's authentication "
                                    "agent, then try again.")
                   : QCoreApplication::translate(
                         "toolkit", "The authentication did not succeed: the password was not "
                                    "accepted, or the request was cancelled.");
    }
    if (outcome.error && outcome.error->kind == Kind::ScriptFailed &&
        outcome.error->exitStatus == zorv::kHelperNoServer) {
        return QCoreApplication::translate("toolkit",
                                           "No distribution server is configured, so the ZORV "
                                           "client cannot be downloaded. An administrator names "
                                           "one in %1.")
            .arg(QString::fromUtf8(zorv::settings::distributionConf));
    }
    return fromOutput(outcome.reason());
}

void change(OperationRunner* runner, QObject* context, zorv::Operation operation,
            std::function<void(const QString&)> done, std::function<void(const Failure&)> failed) {
    auto outcome = std::make_shared<zorv::AdminOutcome>();
    const QString headline = headlineOf(operation);
    runner->run(
        context,
        [operation = std::move(operation), outcome] {
            *outcome = zorv::adminscript(operation);
            return operation.result;
        },
        [outcome, headline, done = std::move(done),
         failed = std::move(failed)](const std::string& result) {
            switch (outcome->ending()) {
            case zorv::Ending::Done:
                done(fromOutput(result));
                break;
            case zorv::Ending::Cancelled:
                break;
            case zorv::Ending::Refused:
            case zorv::Ending::Failed:
                if (rootNeverStarted(*outcome)) {
                    const std::string line =
                        "zorv: the administrator authentication ended: " + outcome->error->text() +
                        "\n";
                    std::fwrite(line.data(), 1, line.size(), stdout);
                    std::fflush(stdout);
                }
                failed(Failure{headline, reasonOf(*outcome)});
                break;
            }
        });
}

FlagAlert* failureAlert(QWidget* panel, const Failure& failure, bool& flag,
                        std::function<void()> apply, OperationRunner* runner) {
    // Both lambdas hold a reference to the caller's Failure, so that object must outlive the
    // alert's use of them; in return, they read its current text, not a copy taken here.
    return (new FlagAlert(
                panel, [&failure] { return failure.headline; },
                [&failure] { return failure.reason; }, runner))
        ->bind(flag, std::move(apply));
}

} // namespace toolkit

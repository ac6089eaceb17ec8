#pragma once

#include <QString>

#include <functional>

#include "command/admin.h"
#include "command/operation.h"
#include "toolkit/operationrunner.h"

namespace toolkit {

// Why a change did not happen: a headline that names the operation and the reason in the words
// of the script or the elevator, verbatim.
struct Failure {
    QString headline;
    QString reason;
};

// "ZORV was not installed" and its kin, in the program's language.
QString headlineOf(const zorv::Operation& operation);

// Why it did not end as done, for the person: the helper's own words, or the program's where
// it knows the case (root never started, no distribution server configured).
QString reasonOf(const zorv::AdminOutcome& outcome);

// Runs `operation` as root on the runner, then on the UI thread: `done` with its result text
// when it did its work, `failed` when it was refused or failed, and neither when the person
// cancelled the authentication, which changes nothing. With a context, neither once it is gone.
void change(OperationRunner* runner, QObject* context, zorv::Operation operation,
            std::function<void(const QString& result)> done,
            std::function<void(const Failure& failure)> failed);

class FlagAlert;

// The alert over `panel` that follows `flag` and says what `failure` holds when it opens.
FlagAlert* failureAlert(QWidget* panel, const Failure& failure, bool& flag,
                        std::function<void()> apply, OperationRunner* runner);

} // namespace toolkit

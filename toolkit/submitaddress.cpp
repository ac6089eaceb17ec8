#include "toolkit/submitaddress.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>
#include <memory>

#include "command/client.h"
#include "toolkit/outputtext.h"

namespace toolkit {

QString addressHeadline() {
    return QCoreApplication::translate("toolkit", "The address was not set");
}

void submitAddress(const QString& address, OperationRunner* runner, QObject* context,
                   std::function<void(const Failure&)> failed) {
    auto outcome = std::make_shared<zorv::AdminOutcome>();
    auto unsendable = std::make_shared<bool>(false);
    // The address goes as its UTF-8 bytes; the line is written even if the window has closed.
    runner->run(
        nullptr,
        [address = toOutput(address), outcome, unsendable] {
            const auto operation = zorv::setAddressOperation(address);
            if (!operation) {
                *unsendable = true;
                return zorv::submitAddress(address);
            }
            *outcome = zorv::adminscript(*operation);
            return zorv::submitMessage(*outcome);
        },
        [outcome, unsendable, guard = QPointer<QObject>(context),
         failed = std::move(failed)](const std::string& line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            if (!guard || !failed) {
                return;
            }
            if (*unsendable) {
                failed(Failure{addressHeadline(),
                               QCoreApplication::translate(
                                   "toolkit", "The address holds a NUL character, which no "
                                              "command argument can carry; nothing was run.")});
                return;
            }
            const zorv::Ending ending = outcome->ending();
            if (ending == zorv::Ending::Refused || ending == zorv::Ending::Failed) {
                failed(Failure{addressHeadline(), reasonOf(*outcome)});
            }
        });
}

} // namespace toolkit

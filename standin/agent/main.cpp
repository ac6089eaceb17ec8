// The stand-in elevator's authentication dialog, for the demo: asks as an authentication agent
// would, with the message of the operation's polkit action where the program is our helper,
// exits 0 for Authenticate and 1 for Cancel. Any password is accepted. The message it showed
// goes to stdout, for the elevator's log.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "packaging/actiontexts.h"

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList command = app.arguments().mid(1);
    const qsizetype separator = command.indexOf(u"--"_s);
    if (separator >= 0) {
        command = command.mid(separator + 1);
    }
    const QString program = command.value(0, u"(nothing)"_s);

    QDialog dialog;
    dialog.setObjectName(u"authenticationDialog"_s);
    dialog.setWindowTitle(u"Authenticate"_s);

    auto* icon = new QLabel;
    const QIcon lock = QIcon::fromTheme(u"dialog-password"_s,
                                        dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning));
    icon->setPixmap(lock.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    // As polkit shows it: our helper's operations by their own action, anything else by pkexec's.
    const zorv::ActionText* action =
        program.endsWith(u"/zorv-admin-helper"_s) && command.size() >= 2
            ? zorv::actionOf(command[1].toStdString())
            : nullptr;
    const QString said =
        action ? QString::fromUtf8(action->message)
               : u"Authentication is needed to run `%1' as the super user"_s.arg(program);
    std::printf("%s\n", said.toUtf8().constData());
    std::fflush(stdout);
    auto* heading = new QLabel(u"<b>Authentication Required</b>"_s);
    auto* message = new QLabel(said.toHtmlEscaped());
    message->setObjectName(u"message"_s);
    message->setWordWrap(true);

    auto* password = new QLineEdit;
    password->setObjectName(u"password"_s);
    password->setEchoMode(QLineEdit::Password);

    auto* details = new QLabel;
    details->setObjectName(u"details"_s);
    const QFontMetrics metrics(details->font());
    details->setText(metrics.elidedText(command.join(u' '), Qt::ElideRight, 360));
    details->setToolTip(command.join(u' '));

    auto* form = new QFormLayout;
    form->addRow(u"Password for root:"_s, password);
    form->addRow(u"Action:"_s, new QLabel(action ? QString::fromUtf8(action->description)
                                                 : u"org.freedesktop.policykit.exec"_s));
    form->addRow(u"Program:"_s, details);

    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(u"cancel"_s);
    QPushButton* authenticate = buttons->addButton(u"Authenticate"_s, QDialogButtonBox::AcceptRole);
    authenticate->setObjectName(u"authenticate"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(heading);
    text->addWidget(message);
    text->addLayout(form);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addWidget(buttons);

    dialog.setMinimumWidth(460);
    authenticate->setDefault(true); // once inside the dialog, or the dialog does not know it
    password->setFocus();
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}

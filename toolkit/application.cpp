#include "application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace toolkit {

namespace {

void loadTranslation(QApplication& app, const QString& name, const QString& directory) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), name, QStringLiteral("_"), directory)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace

void setUpApplication(QApplication& app, const QString& programName) {
    QCoreApplication::setApplicationName(programName);
    QGuiApplication::setDesktopFileName(programName);
    loadTranslation(app, QStringLiteral("qtbase"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The programs' own catalogues, compiled into their resources when there are any.
    loadTranslation(app, programName, QStringLiteral(":/i18n"));
    loadTranslation(app, QStringLiteral("zorv_toolkit"), QStringLiteral(":/i18n"));
}

} // namespace toolkit

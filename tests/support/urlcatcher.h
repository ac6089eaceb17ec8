#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Receives what a link hands to the system's handler, for the schemes it is installed for.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    void install(std::initializer_list<const char*> schemes) {
        for (const char* scheme : schemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};
